// The user profile of the process: local host name, mail address (LOGNAME or
// USER at the host), news server, temporary folder and time-zone offset.
#include "engine/HTUser.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/HTMemory.h"
#include "engine/HTString.h"
#include "engine/HTWWWStr.h"
#include "platform/Sockets.h"

namespace {

// A profile is built in two steps: HTUserProfile_new stores the user name and context, then
// HTUserProfile_localize fills the rest from the environment, the host name and the news server
// file. The HTGet functions return heap strings, which the profile takes over and
// HTUserProfile_delete frees; a direct caller must free them itself. The context is only stored
// and handed back, never freed here.
constexpr size_t kHostNameBuffer = 64;
constexpr size_t kNewsLineBuffer = 80;  // at most 79 characters of the first line
constexpr const char* kDefaultLogin = "vexlink";
constexpr const char* kDefaultNewsServer = "news";
constexpr const char* kSystemNewsServerFile = "/usr/local/lib/rn/server";

const char* gNewsServerFile = kSystemNewsServerFile;

char* heapCopy(const char* text) {
  char* copy = nullptr;
  return HTSACopy(&copy, text);
}

void lowerInPlace(char* text) {
  for (char* p = text; p && *p; ++p) *p = static_cast<char>(HTAscii_tolower(static_cast<unsigned char>(*p)));
}

// The system's temporary folder (TMPDIR, else /tmp); the profile adds the "/".
char* temporaryFolder() {
  const char* dir = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset.
  if (!dir || !*dir) dir = "/tmp";
  return heapCopy(dir);
}

// The first word of the first line of the news server file, or null.
char* newsServerFromFile() {
  FILE* fp = std::fopen(gNewsServerFile, "r");
  if (!fp) return nullptr;
  char line[kNewsLineBuffer];
  char* got = std::fgets(line, sizeof line, fp);
  std::fclose(fp);
  // An empty file yields no line, and the caller falls back to the default name.
  if (!got) return nullptr;
  char* start = line;
  while (*start == ' ' || *start == '\t') ++start;
  // The newline from fgets is white space, so it ends the word too: "  host1 main" gives "host1".
  char* end = start;
  while (*end && !HTAscii_isspace(static_cast<unsigned char>(*end))) ++end;
  *end = '\0';
  // A blank first line gives null, not an empty server name.
  return *start ? heapCopy(start) : nullptr;
}

}  // namespace

HTUserProfile* HTUserProfile_new(const char* name, void* context) {
  if (!name) return nullptr;
  HTUserProfile* profile = static_cast<HTUserProfile*>(HTMemory_calloc(1, sizeof(HTUserProfile)));
  if (!profile) HT_OUTOFMEM("HTUserProfile_new");
  profile->user = heapCopy(name);
  profile->context = context;
  return profile;
}

int HTUserProfile_localize(HTUserProfile* profile) {
  if (!profile) return 0;
  // Releasing the old strings first allows repeated calls; on a new profile these fields are still
  // null from calloc.
  HTMemory_free(profile->fqdn);
  HTMemory_free(profile->email);
  HTMemory_free(profile->news);
  profile->fqdn = HTGetHostName();
  // This looks up the host name again by itself, so it does not depend on the fqdn set above.
  profile->email = HTGetMailAddress();
  profile->news = HTGetNewsServer();
  profile->timezone = HTGetTimeZoneOffset();
  char* tmp = temporaryFolder();
  HTUserProfile_setTmp(profile, tmp);
  // HTUserProfile_setTmp made its own copy, so this one is still ours to free.
  HTMemory_free(tmp);
  return 1;
}

int HTUserProfile_delete(HTUserProfile* profile) {
  if (!profile) return 0;
  HTMemory_free(profile->user);
  HTMemory_free(profile->fqdn);
  HTMemory_free(profile->email);
  HTMemory_free(profile->news);
  HTMemory_free(profile->tmp);
  HTMemory_free(profile);
  return 1;
}

char* HTUserProfile_fqdn(HTUserProfile* profile) { return profile ? profile->fqdn : nullptr; }
char* HTUserProfile_email(HTUserProfile* profile) { return profile ? profile->email : nullptr; }
char* HTUserProfile_news(HTUserProfile* profile) { return profile ? profile->news : nullptr; }
char* HTUserProfile_tmp(HTUserProfile* profile) { return profile ? profile->tmp : nullptr; }
int HTUserProfile_timezone(HTUserProfile* profile) { return profile ? profile->timezone : 0; }
void* HTUserProfile_context(HTUserProfile* profile) { return profile ? profile->context : nullptr; }

int HTUserProfile_setTmp(HTUserProfile* profile, const char* tmp) {
  if (!profile || !tmp) return 0;
  HTSACopy(&profile->tmp, tmp);
  size_t length = std::strlen(tmp);
  // The length test must come first, as an empty text has no last character to read; it becomes
  // "/". "/tmp" becomes "/tmp/", while "/tmp/" stays as it is.
  if (length == 0 || (tmp[length - 1] != '/' && tmp[length - 1] != '\\')) HTSACat(&profile->tmp, "/");
  return 1;
}

void HTUserProfile_setNewsServerFile(const char* path) { gNewsServerFile = path ? path : kSystemNewsServerFile; }

char* HTGetHostName() {
  char name[kHostNameBuffer];
  if (platform::localHostName(name, sizeof name) != 0 || !*name) return nullptr;
  size_t length = std::strlen(name);
  if (name[length - 1] == '.') name[length - 1] = '\0';
  // A name of just "." is empty once the dot is cut, and counts as no host name.
  if (!*name) return nullptr;
  char* copy = heapCopy(name);
  lowerInPlace(copy);
  return copy;
}

char* HTGetMailAddress() {
  const char* login = std::getenv("LOGNAME");
  // Only an unset variable moves on to the next source; an empty LOGNAME is taken as the login.
  if (!login) login = std::getenv("USER");
  if (!login) login = kDefaultLogin;
  char* address = heapCopy(login);
  HTSACat(&address, "@");
  // When the host name is unknown the address ends after the "@".
  if (char* host = HTGetHostName()) {
    HTSACat(&address, host);
    HTMemory_free(host);
  }
  return address;
}

char* HTGetNewsServer() {
  char* server = nullptr;
  const char* env = std::getenv("NNTPSERVER");
  // The file is read only when NNTPSERVER is unset; set but empty, it skips the file and leads
  // straight to the default.
  if (env && *env)
    server = heapCopy(env);
  else if (!env)
    server = newsServerFromFile();
  if (!server) server = heapCopy(kDefaultNewsServer);
  // Lower-casing here covers all three sources, so "News.Example" from the environment or the file
  // becomes "news.example".
  lowerInPlace(server);
  return server;
}
