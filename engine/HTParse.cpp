// URL parsing for the engine: cutting an address into access, host, path and
// fragment, resolving it against a related address (RFC 3986 section 5.2 in
// the engine's simplified merge), canonicalising URLs (section 6.2.2),
// relative references, unescaping and temporary file names.
#include "engine/HTParse.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "engine/HTMemory.h"
#include "engine/HTString.h"

namespace {

// The parts of an address, pointing into a private copy.
struct URIParts {
  char* access;
  char* host;
  char* absolute;
  char* relative;
  char* fragment;
};

void scan(char* name, URIParts* parts) {
  memset(parts, 0, sizeof(*parts));
  if (char* hash = strchr(name, '#')) {
    *hash = '\0';
    parts->fragment = hash + 1;
  }
  if (char* space = strchr(name, ' ')) *space = '\0';

  char* afterAccess = name;
  char* p = name;
  while (*p) {
    if (HTAscii_isspace(static_cast<unsigned char>(*p))) {
      memmove(p, p + 1, strlen(p + 1) + 1);  // other white space is dropped
      continue;
    }
    if (*p == '/' || *p == '#' || *p == '?') break;
    if (*p == ':') {
      *p = '\0';
      parts->access = afterAccess;
      afterAccess = p + 1;
      if (strcasecomp(parts->access, "URL") != 0) break;
      parts->access = nullptr;  // a leading "URL:" is ignored
    }
    p++;
  }

  p = afterAccess;
  if (p[0] == '/' && p[1] == '/') {
    parts->host = p + 2;
    *p = '\0';
    if (char* slash = strchr(parts->host, '/')) {
      *slash = '\0';
      parts->absolute = slash + 1;
    }
  } else if (p[0] == '/') {
    parts->absolute = p + 1;
  } else {
    parts->relative = *p ? p : nullptr;
  }
}

char* copyString(const char* source, const char* where) {
  size_t length = strlen(source);
  char* copy = static_cast<char*>(HTMemory_malloc(length + 1));
  if (!copy) HT_OUTOFMEM(where);
  memcpy(copy, source, length + 1);
  return copy;
}

// A result under construction; its capacity is computed to fit every part.
struct Builder {
  char* data;
  size_t length;
  size_t capacity;

  void append(const char* text) {
    size_t add = strlen(text);
    if (length + add >= capacity) add = capacity - length - 1;  // never past the block
    memcpy(data + length, text, add);
    length += add;
    data[length] = '\0';
  }
};

// ---------------------------------------------------------------------------
// HTSimplify helpers.

// Removes count bytes at p from the zero-terminated string.
void removeBytes(char* p, size_t count) { memmove(p, p + count, strlen(p + count) + 1); }

// The default port of a scheme whose port the canonical form drops, or null.
const char* defaultPortOf(const char* scheme, size_t length) {
  if (length == 4 && strncasecomp(scheme, "http", 4) == 0) return "80";
  if (length == 6 && strncasecomp(scheme, "gopher", 6) == 0) return "70";
  if (length == 3 && strncasecomp(scheme, "ftp", 3) == 0) return "21";
  return nullptr;
}

// Canonicalises the host that starts at host (in a URL of the given scheme):
// lower case, no trailing dot, no empty or default port. Returns the start of
// the path that follows the host.
char* canonicaliseHost(char* host, const char* scheme, size_t schemeLength) {
  char* end = host + strcspn(host, "/?#");
  char* start = host;  // from the last "@" on when there is a user part
  for (char* at = host; at < end; at++) {
    if (*at == '@') start = at;
  }
  for (char* p = start; p < end; p++) *p = static_cast<char>(HTAscii_tolower(static_cast<unsigned char>(*p)));

  char* name = (*start == '@') ? start + 1 : start;
  char* port = static_cast<char*>(memchr(name, ':', static_cast<size_t>(end - name)));
  char* nameEnd = port ? port : end;
  if (nameEnd > name && nameEnd[-1] == '.') {
    removeBytes(nameEnd - 1, 1);
    end--;
    if (port) port--;
  }
  if (port) {
    size_t portLength = static_cast<size_t>(end - port - 1);
    const char* dflt = defaultPortOf(scheme, schemeLength);
    if (portLength == 0 || (dflt && portLength == strlen(dflt) && strncmp(port + 1, dflt, portLength) == 0)) {
      removeBytes(port, portLength + 1);
      end = port;
    }
  }
  return end;
}

// Resolves "." and ".." segments and folds "//" runs in [path, *end); the
// bytes after the region (parameters, query, fragment) are moved, not read.
void simplifySegments(char* path, char* end) {
  char* p = path;
  while (p < end) {
    if (*p != '/') {
      p++;
      continue;
    }
    char* seg = p + 1;
    bool dot = seg < end && seg[0] == '.' && (seg + 1 == end || seg[1] == '/');
    bool dotdot = seg + 1 < end && seg[0] == '.' && seg[1] == '.' && (seg + 2 == end || seg[2] == '/');
    if (dot) {
      size_t count = (seg + 1 == end) ? 1 : 2;  // "." or "./"
      removeBytes(seg, count);
      end -= count;
    } else if (dotdot) {
      if (p == path) {
        p++;  // no segment before: a leading ".." is dropped at the end
        continue;
      }
      char* q = p;
      while (q > path && *--q != '/') {
      }
      char* before = (*q == '/') ? q + 1 : q;  // the segment before the ".."
      if (p - before == 2 && before[0] == '.' && before[1] == '.') {
        p++;  // it is itself "..": keep both
        continue;
      }
      char* after = (seg + 2 == end) ? seg + 2 : seg + 3;
      size_t count = static_cast<size_t>(after - before);
      removeBytes(before, count);
      end -= count;
      p = q;
    } else if (seg < end && *seg == '/') {
      removeBytes(seg, 1);
      end--;
    } else {
      p++;
    }
  }
}

constexpr int kTmpNameExtra = 48;  // room for "vx<pid>-<counter>" and separators

}  // namespace

char* HTParse(const char* address, const char* related, int wanted) {
  if (!address) return nullptr;
  if (!related) related = "";
  size_t capacity = strlen(address) + strlen(related) + 10;
  char* name = copyString(address, "parse space");
  char* rel = copyString(related, "parse space");
  Builder result{static_cast<char*>(HTMemory_malloc(capacity)), 0, capacity};
  if (!result.data) HT_OUTOFMEM("parse space");
  result.data[0] = '\0';

  URIParts given, base;
  scan(name, &given);
  scan(rel, &base);
  const bool punctuation = (wanted & PARSE_PUNCTUATION) != 0;

  const char* access = given.access ? given.access : base.access;
  if ((wanted & PARSE_ACCESS) && access) {
    result.append(access);
    if (punctuation) result.append(":");
  }
  if (given.access && base.access && strcmp(given.access, base.access) != 0)
    base.host = base.absolute = base.relative = base.fragment = nullptr;

  if ((wanted & PARSE_HOST) && (given.host || base.host)) {
    if (punctuation) result.append("//");
    result.append(given.host ? given.host : base.host);
  }
  if (given.host && base.host && strcmp(given.host, base.host) != 0)
    base.absolute = base.relative = base.fragment = nullptr;

  if (wanted & PARSE_PATH) {
    if (given.absolute) {
      if (punctuation) result.append("/");
      result.append(given.absolute);
    } else if (base.absolute) {
      size_t pathStart = result.length;
      result.append("/");
      result.append(base.absolute);
      if (given.relative) {
        // Cut after the last "/" before the base's query, then append.
        char* path = result.data + pathStart;
        char* stop = strchr(path, '?');
        if (!stop) stop = result.data + result.length;
        char* slash = stop;
        while (slash > path && *(slash - 1) != '/') slash--;
        *slash = '\0';
        result.length = static_cast<size_t>(slash - result.data);
        result.append(given.relative);
      }
    } else if (given.relative) {
      result.append(given.relative);
    } else if (base.relative) {
      result.append(base.relative);
    } else {
      result.append("/");
    }
  }

  if ((wanted & PARSE_ANCHOR) && (given.fragment || base.fragment)) {
    if (given.absolute && given.fragment) {
      if (punctuation) result.append("#");
      result.append(given.fragment);
    } else if (!given.absolute && !given.fragment) {
      // A relative reference without fragment does not inherit the base's.
    } else {
      if (punctuation) result.append("#");
      result.append(given.fragment ? given.fragment : base.fragment);
    }
  }

  char* exact = copyString(result.data, "parse space");
  HTMemory_free(result.data);
  HTMemory_free(name);
  HTMemory_free(rel);
  return exact;
}

char* HTSimplify(char** url) {
  if (!url || !*url) return url ? *url : nullptr;
  char* s = *url;
  // "://" and ":/" are looked for only before the query and the fragment, so
  // a URL carried in a query is left as it is.
  size_t head = strcspn(s, "?#");
  char* path = s;
  char* sep = nullptr;
  for (char* p = s; p + 2 < s + head; p++) {
    if (p[0] == ':' && p[1] == '/' && p[2] == '/') {
      sep = p;
      break;
    }
  }
  if (sep) {
    for (char* p = s; p < sep; p++) *p = static_cast<char>(HTAscii_tolower(static_cast<unsigned char>(*p)));
    // Proxy-style URLs nest "://": the host follows the last one.
    char* last = sep;
    for (char* p = sep + 3; p + 2 < s + head; p++) {
      if (p[0] == ':' && p[1] == '/' && p[2] == '/') last = p;
    }
    char* schemeStart = last;
    while (schemeStart > s && schemeStart[-1] != '/') schemeStart--;
    path = canonicaliseHost(last + 3, schemeStart, static_cast<size_t>(last - schemeStart));
  } else {
    for (char* p = s; p + 1 < s + head; p++) {
      if (p[0] == ':' && p[1] == '/') {
        path = p + 2;
        break;
      }
    }
  }

  if (path[0] == '/' && path[1] == '/') {
    path++;
  } else if (strncmp(path, "news:", 5) == 0) {
    char* group = strchr(path + 5, '@');
    for (char* p = group ? group : path + 5; *p; p++)
      *p = static_cast<char>(HTAscii_tolower(static_cast<unsigned char>(*p)));
    return *url;
  }

  char* end = path + strcspn(path, ";?#");
  simplifySegments(path, end);

  // ".." segments left at the very start of the path go.
  while (path[0] == '/' && path[1] == '.' && path[2] == '.' &&
         (path[3] == '\0' || path[3] == '/' || path[3] == ';' || path[3] == '?' || path[3] == '#'))
    removeBytes(path, 3);
  return *url;
}

char* HTRelative(const char* address, const char* related) {
  if (!address) return nullptr;
  if (!related) return copyString(address, "HTRelative");
  const char* afterAccess = nullptr;
  const char* lastSlash = nullptr;
  int slashes = 0;
  const char* p = address;
  const char* q = related;
  for (; *p && *p == *q; p++, q++) {
    if (*p == ':' && !afterAccess) afterAccess = p + 1;
    if (*p == '/') {
      lastSlash = p;
      slashes++;
    }
  }
  if (!afterAccess) return copyString(address, "HTRelative");
  if (slashes < 3) return copyString(afterAccess, "HTRelative");

  int levels = 0;
  for (const char* r = related + (lastSlash - address) + 1; *r && !strchr("#;?", *r); r++) {
    if (*r == '/') levels++;
  }
  const char* rest = lastSlash + 1;
  size_t size = 3 * static_cast<size_t>(levels) + strlen(rest) + 3;
  char* result = static_cast<char*>(HTMemory_malloc(size));
  if (!result) HT_OUTOFMEM("HTRelative");
  result[0] = '\0';
  if (levels == 0) strcat(result, "./");
  for (int i = 0; i < levels; i++) strcat(result, "../");
  strcat(result, rest);
  if (!*result) strcpy(result, "./");
  return result;
}

char* HTUnEscape(char* string) {
  if (!string) return nullptr;
  char* out = string;
  for (const char* in = string; *in;) {
    const unsigned char c1 = static_cast<unsigned char>(in[0] ? in[1] : 0);
    const unsigned char c2 = static_cast<unsigned char>(c1 ? in[2] : 0);
    if (in[0] == '%' && HTAscii_isxdigit(c1) && HTAscii_isxdigit(c2)) {
      auto hex = [](unsigned char c) { return HTAscii_isdigit(c) ? c - '0' : HTAscii_tolower(c) - 'a' + 10; };
      *out++ = static_cast<char>(hex(c1) * 16 + hex(c2));
      in += 3;
    } else {
      *out++ = *in++;
    }
  }
  *out = '\0';
  return string;
}

char* HTGetTmpFileName(const char* folder) {
  static unsigned int counter = 0;
  const char* dir = (folder && *folder) ? folder : "/tmp/";
  size_t dirLength = strlen(dir);
  bool hasSeparator = dir[dirLength - 1] == '/' || dir[dirLength - 1] == '\\';
  size_t size = dirLength + kTmpNameExtra;
  char* name = static_cast<char*>(HTMemory_malloc(size));
  if (!name) HT_OUTOFMEM("HTGetTmpFileName");
  snprintf(name, size, "%s%svx%ld-%u", dir, hasSeparator ? "" : "/", static_cast<long>(getpid()), ++counter);
  return name;
}
