// The process-wide encoder registry: every registered encoder under each of
// its names (upper case, "-" for "_"), the encoders made on demand for the
// operating system's code pages, and the start and stop of library start-up.
#pragma once

#include <cstdint>

#include "script/core/UniString.h"
#include "script/javascript/Encoder.h"

// Names longer than this are cut to it, when registered and when looked up.
constexpr int32_t kMaxEncoderNameLength = 127;

// Makes the registry with the built-in encoders and chooses the system
// encoder: the encoder of the platform's code-page name, made on demand when
// not built in, else ASCII. A running registry is stopped first.
void encoderRegistryStart();
// Deletes every registered encoder; the three references fall back to the
// built-in process-lifetime encoders.
void encoderRegistryStop();
bool encoderRegistryRunning();

// The encoder of a name (any case, "_" equal to "-"); an unregistered name
// that selects a code page the system knows makes, registers and answers
// its encoder; null when nothing matches or the registry is not running.
sEncoder* findEncoder(const sUniString& name);
sEncoder* findEncoder(const char* name);

// The registry takes the encoder over and maps each of its names to it,
// replacing earlier mappings. An encoder that thereby loses its last name
// is deleted, unless it is the ASCII, binary or system encoder, which stay
// owned by the registry until it stops. false (the caller keeps the
// encoder) when the registry is not running or the encoder is null.
bool registerEncoder(sEncoder* encoder);

// The name as the registry keys it: ASCII letters upper-cased, "_" as "-",
// at most kMaxEncoderNameLength units.
sUniString normalizeEncoderName(const sUniString& name);
