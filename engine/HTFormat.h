// Coding and conversion registries and the stream-stack builders that choose
// converters and decoders by media type and coding name.
#pragma once

#include "engine/HTList.h"

// A coder constructor: (request, parameter, coding, target) -> stream.
typedef HTStream* HTCoder(HTRequest* request, void* param, HTAtom* coding, HTStream* target);
// A converter: (request, command, input type, output type, output stream) -> stream.
typedef HTStream* HTConverter(HTRequest* request, void* param, HTAtom* input_format, HTAtom* output_format,
                              HTStream* output_stream);

struct HTCoding {
  HTAtom* encoding;
  HTCoder* encoder;
  HTCoder* decoder;
  double quality;
};

struct HTPresentation {
  HTAtom* rep;      // input type
  HTAtom* rep_out;  // output type
  HTConverter* converter;
  char* command;
  char* test_command;
  double quality;
  double secs;
  double secs_per_byte;
};

// A language or charset preference (Accept-Language, Accept-Charset).
struct HTAcceptNode {
  HTAtom* atom;
  double quality;
};

// Codings.
int HTCoding_add(HTList* list, const char* encoding, HTCoder* encoder, HTCoder* decoder, double quality);
void HTCoding_deleteAll(HTList* list);
const char* HTCoding_name(HTCoding* coding);
double HTCoding_quality(HTCoding* coding);  // 0.0 for null
HTCoder* HTCoding_encoder(HTCoding* coding);
HTCoder* HTCoding_decoder(HTCoding* coding);

// Conversions.
int HTConversion_add(HTList* conversions, const char* rep_in, const char* rep_out, HTConverter* converter,
                     double quality, double secs, double secs_per_byte);
void HTConversion_deleteAll(HTList* list);

// The process-wide lists (null until something is registered).
int HTFormat_addTransferCoding(const char* encoding, HTCoder* encoder, HTCoder* decoder, double quality);
int HTFormat_addCoding(const char* encoding, HTCoder* encoder, HTCoder* decoder, double quality);
int HTFormat_addConversion(const char* rep_in, const char* rep_out, HTConverter* converter, double quality, double secs,
                           double secs_per_byte);
HTList* HTFormat_transferCoding();
HTList* HTFormat_contentCoding();
HTList* HTFormat_conversion();
HTList* HTFormat_language();
HTList* HTFormat_charset();
void HTFormat_deleteAll();
// Deletes every atom (HTAtom_deleteAll) while the registered codings,
// conversions, languages and charsets keep valid atoms of their names: the
// library's shut-down leaves these registrations in place.
void HTFormat_resetAtoms();

// Stream stacks.
HTStream* HTStreamStack(HTAtom* rep_in, HTAtom* rep_out, HTStream* output_stream, HTRequest* request);
HTStream* HTContentCodingStack(HTAtom* coding, HTStream* target, HTRequest* request, void* param, int encode);
HTStream* HTTransferCodingStack(HTAtom* coding, HTStream* target, HTRequest* request, void* param, int encode);
HTStream* HTContentDecodingStack(HTList* codings, HTStream* target, HTRequest* request, void* param);
HTStream* HTTransferDecodingStack(HTList* codings, HTStream* target, HTRequest* request, void* param);
