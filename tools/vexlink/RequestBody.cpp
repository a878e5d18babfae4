// Builds the request body from -d (texts and files joined with '&', as common
// clients do) or -T ("-T -" reads standard input into memory).
#include "tools/vexlink/RequestBody.h"

#include "tools/vexlink/LocalFiles.h"

namespace vexlink_cli {

namespace {

using Http = vantrel::Vexlink::Http;

constexpr char kDataSeparator = '&';

bool loadData(const Options& options, RequestBody* body, std::string* error) {
  body->kind = RequestBody::Kind::Memory;
  for (std::size_t i = 0; i < options.data.size(); ++i) {
    const DataArgument& argument = options.data[i];
    if (i > 0) body->bytes += kDataSeparator;
    if (!argument.fromFile) {
      body->bytes += argument.text;
      continue;
    }
    std::string bytes;
    if (!readWholeFile(argument.text, &bytes, error)) {
      *error = "option -d: " + *error;
      return false;
    }
    body->bytes += bytes;
  }
  body->size = body->bytes.size();
  return true;
}

bool loadUpload(const Options& options, RequestBody* body, std::string* error) {
  const std::string& path = *options.uploadFile;
  if (isDirectory(path)) {
    *error = "option -T: '" + path + "' is a folder";
    return false;
  }
  const Transaction method = options.effectiveMethod();
  const bool fromStdin = path == "-";
  if (!fromStdin && (method == Http::PUT || method == Http::POST)) {
    // The component opens and streams the file itself, and reports a
    // missing one (607 "Input path not found.").
    body->kind = RequestBody::Kind::File;
    body->filePath = absolutePath(path);
    if (!fileSize(path, &body->size)) body->size = 0;
    return true;
  }
  body->kind = RequestBody::Kind::Memory;
  if (!readWholeFile(path, &body->bytes, error)) {
    *error = "option -T: " + *error;
    return false;
  }
  body->size = body->bytes.size();
  return true;
}

}  // namespace

bool loadRequestBody(const Options& options, RequestBody* body, std::string* error) {
  *body = RequestBody();
  if (!options.data.empty()) return loadData(options, body, error);
  if (options.uploadFile) return loadUpload(options, body, error);
  return true;
}

}  // namespace vexlink_cli
