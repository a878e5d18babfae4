// The encoder registry and the three encoders every narrow conversion can
// count on (ASCII, binary, system). Outside a running registry those answer
// built-in encoders that live as long as the process.
#include "script/javascript/EncoderRegistry.h"

#include <cstring>
#include <string>

#include "script/core/Containers.h"
#include "script/javascript/BuiltinEncoders.h"
#include "script/javascript/CodePageEncoder.h"
#include "script/javascript/Platform.h"

int32_t sEncoder::decodedLength(const uint8_t*, int32_t) { return -1; }
int32_t sEncoder::encodedLength(const sUniChar*, int32_t) { return -1; }

namespace {

struct Registry {
  tsHashTable<sEncoder> byName;
  tsArray<sEncoder> owned;
  sEncoder* ascii = nullptr;
  sEncoder* binary = nullptr;
  sEncoder* system = nullptr;
};

Registry* gRegistry = nullptr;

// Static objects, never deleted through the engine's allocator.
sAsciiEncoder& builtinAscii() {
  static sAsciiEncoder encoder;
  return encoder;
}
sBinaryEncoder& builtinBinary() {
  static sBinaryEncoder encoder;
  return encoder;
}
// The system code page of this platform is UTF-8.
sUTF8Encoder& builtinSystem() {
  static sUTF8Encoder encoder;
  return encoder;
}

bool isKept(const Registry& r, const sEncoder* e) { return e == r.ascii || e == r.binary || e == r.system; }

// An encoder left without names is no longer reachable by lookup; it goes
// unless a process-wide reference still points at it.
void dropIfNameless(Registry& r, sEncoder* e) {
  if (!e || isKept(r, e) || r.byName.findByValue(e)) return;
  r.owned.remove(e);
  delete e;
}

// The code-page encoders are made from narrow ASCII names; a name with any
// other unit matches no page.
bool isAscii(const sUniString& s) {
  for (int32_t i = 0; i < s.length(); ++i)
    if (s.charAt(i) >= 0x80) return false;
  return true;
}

// Names are ASCII; widening them needs no encoder, so registration works
// while the registry's own ASCII encoder is not yet chosen.
sUniString widenName(const char* text, size_t length) {
  sUniString s;
  s.setLength(static_cast<int32_t>(length));
  if (length == 0) return s;
  sUniChar* units = s.writableChars();
  for (size_t i = 0; i < length; ++i) units[i] = static_cast<uint8_t>(text[i]);
  return s;
}

std::string asciiText(const sUniString& s) {
  std::string out;
  out.reserve(static_cast<size_t>(s.length()));
  for (int32_t i = 0; i < s.length(); ++i) out.push_back(static_cast<char>(s.charAt(i)));
  return out;
}

}  // namespace

sUniString normalizeEncoderName(const sUniString& name) {
  const int32_t n = name.length() < kMaxEncoderNameLength ? name.length() : kMaxEncoderNameLength;
  sUniString key(name.chars(), n);
  if (n == 0) return key;
  sUniChar* units = key.writableChars();
  for (int32_t i = 0; i < n; ++i) {
    if (units[i] >= u'a' && units[i] <= u'z')
      units[i] = static_cast<sUniChar>(units[i] - (u'a' - u'A'));
    else if (units[i] == u'_')
      units[i] = u'-';
  }
  return key;
}

bool registerEncoder(sEncoder* encoder) {
  if (!gRegistry || !encoder) return false;
  Registry& r = *gRegistry;
  if (r.owned.indexOf(encoder) < 0) r.owned.append(encoder);
  const char* names = encoder->names();
  if (!names) return true;
  const char* start = names;
  for (const char* p = names;; ++p) {
    if (*p != ',' && *p != '\0') continue;
    if (p > start) {
      const sUniString key = normalizeEncoderName(widenName(start, static_cast<size_t>(p - start)));
      sEncoder* previous = r.byName.find(key);
      r.byName.insert(key, encoder);
      if (previous != encoder) dropIfNameless(r, previous);
    }
    if (*p == '\0') break;
    start = p + 1;
  }
  return true;
}

sEncoder* findEncoder(const sUniString& name) {
  if (!gRegistry) return nullptr;
  const sUniString key = normalizeEncoderName(name);
  if (key.isEmpty()) return nullptr;
  if (sEncoder* found = gRegistry->byName.find(key)) return found;
  if (!isAscii(key)) return nullptr;
  sUniversalEncoder* made = sUniversalEncoder::make(asciiText(key).c_str());
  if (!made) return nullptr;
  registerEncoder(made);
  return made;
}

sEncoder* findEncoder(const char* name) {
  if (!name) return nullptr;
  return findEncoder(widenName(name, std::strlen(name)));
}

void encoderRegistryStart() {
  encoderRegistryStop();
  gRegistry = new Registry;
  Registry& r = *gRegistry;
  sEncoder* ascii = new sAsciiEncoder;
  registerEncoder(ascii);
  r.ascii = ascii;
  sEncoder* binary = new sBinaryEncoder;
  registerEncoder(binary);
  r.binary = binary;
  registerEncoder(new sCP1252Encoder);
  registerEncoder(new sISO88591Encoder);
  registerEncoder(new sUCS2Encoder);
  registerEncoder(new sUCS2beEncoder);
  registerEncoder(new sUCS2leEncoder);
  registerEncoder(new sUCS4Encoder);
  registerEncoder(new sUCS4beEncoder);
  registerEncoder(new sUCS4leEncoder);
  registerEncoder(new sUTF8Encoder);
  registerEncoder(new sMacRomanEncoder);

  sUniString pageName;
  platformCodePageName(pageName);
  sEncoder* system = findEncoder(pageName);
  r.system = system ? system : r.ascii;
}

void encoderRegistryStop() {
  if (!gRegistry) return;
  Registry* r = gRegistry;
  gRegistry = nullptr;  // conversions during the teardown use the built-ins
  r->byName.removeAll();
  r->owned.deleteAll();
  delete r;
}

bool encoderRegistryRunning() { return gRegistry != nullptr; }

sEncoder* asciiEncoder() { return gRegistry ? gRegistry->ascii : &builtinAscii(); }
sEncoder* binaryEncoder() { return gRegistry ? gRegistry->binary : &builtinBinary(); }
sEncoder* systemEncoder() { return gRegistry ? gRegistry->system : &builtinSystem(); }
