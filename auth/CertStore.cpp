// Stored certificates: a chain's deepest certificate that the host accepted is
// written as a PEM file into the "Certs" folder of the user's application
// data. Nothing reads these files back; they never become trusted roots.
#include <openssl/bio.h>
#include <openssl/pem.h>

#include <cstdio>

#include "auth/CertInfo.h"
#include "hostbridge/FilePath.h"

namespace {

constexpr const char* kCertsFolder = "Certs";
// "%8.8x." of the subject-name hash.
constexpr size_t kFileNameBytes = 16;

}  // namespace

bool storeCertificatePem(X509* certificate) {
  if (!certificate) return false;
  using vantrel::kro::gen::CFilePath;
  try {
    CFilePath folder(vantrel::kro::gen::kUserApplicationData);
    folder.Append(kCertsFolder);
    if (!folder.CreateFolder()) return false;
    char name[kFileNameBytes];
    std::snprintf(name, sizeof name, "%8.8lx.", X509_subject_name_hash(certificate));
    CFilePath file(folder);
    file.Append(name, true);
    BIO* bio = BIO_new_file(file.GetUTF8String().c_str(), "w");
    if (!bio) return false;
    const bool written = PEM_write_bio_X509(bio, certificate) == 1;
    BIO_free(bio);
    return written;
  } catch (...) {
    return false;
  }
}
