// The user profile: user and host names, mail address, news server,
// temporary folder and time-zone offset of the process's user.
#pragma once

#include "engine/HTUtils.h"

struct HTUserProfile {
  char* user;
  char* fqdn;  // fully qualified host name
  char* email;
  char* news;
  char* tmp;     // temporary folder
  int timezone;  // seconds east of UTC
  void* context;
};

// Null for a null name ("HTUserProfile_new").
HTUserProfile* HTUserProfile_new(const char* name, void* context);
// Fills host name, mail address, news server, time zone and temporary folder; 1.
int HTUserProfile_localize(HTUserProfile* profile);
int HTUserProfile_delete(HTUserProfile* profile);
char* HTUserProfile_fqdn(HTUserProfile* profile);
char* HTUserProfile_email(HTUserProfile* profile);
char* HTUserProfile_news(HTUserProfile* profile);
char* HTUserProfile_tmp(HTUserProfile* profile);
// Copies the folder, adding "/" when it ends in neither "/" nor a backslash; 0 for null.
int HTUserProfile_setTmp(HTUserProfile* profile, const char* tmp);
int HTUserProfile_timezone(HTUserProfile* profile);
void* HTUserProfile_context(HTUserProfile* profile);

// The local host name, lower-cased, without trailing "."; heap string or null.
char* HTGetHostName();
// LOGNAME, else USER, else a default login, then "@" and the host name.
char* HTGetMailAddress();
// NNTPSERVER, else the first word of "/usr/local/lib/rn/server", else "news".
char* HTGetNewsServer();
// The file HTGetNewsServer reads when NNTPSERVER is unset (null restores
// "/usr/local/lib/rn/server"); for tests.
void HTUserProfile_setNewsServerFile(const char* path);
