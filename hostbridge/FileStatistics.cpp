// File statistics through the platform's FindFirstFileW: the first match of
// the path gives the times and the size.
#include "hostbridge/FileStatistics.h"

#include "platform/FileApi.h"

namespace plt {

// Holds the results of one directory search, made in the constructor; nothing refreshes them, so a
// later change to the file shows only in newly made statistics. Copying just copies the three
// numbers.
class CFileStatsImpl {
 public:
  uint64_t lastWriteTime = 0;
  uint64_t creationTime = 0;
  uint64_t size = 0;

  explicit CFileStatsImpl(const unsigned short* path) {
    platform::FindDataW found;
    platform::FindHandle search = platform::FindFirstFileW(path, &found);
    if (!search) throw CFileStatistics::InvalidFileName();
    // The search handle is closed before the values are copied out; found is a local copy, so it
    // stays usable afterwards.
    platform::FindClose(search);
    lastWriteTime = found.lastWriteTime;
    creationTime = found.creationTime;
    size = found.size;
  }
};

namespace {

// Every failure while the statistics are made is reported as an invalid name.
template <typename Make>
std::unique_ptr<CFileStatsImpl> readStatistics(Make make) {
  try {
    return make();
  } catch (...) {
    // Even a failed allocation in make_unique surfaces as code 1501, so callers need to handle one
    // error type.
    throw CFileStatistics::InvalidFileName();
  }
}

}  // namespace

// CStrW() is called inside the lambda so that an exception from it is translated too.
CFileStatistics::CFileStatistics(const vantrel::kro::gen::String<unsigned short>& path)
    : impl_(readStatistics([&] { return std::make_unique<CFileStatsImpl>(path.CStrW()); })) {}

CFileStatistics::CFileStatistics(const unsigned short* path)
    : impl_(readStatistics([&] { return std::make_unique<CFileStatsImpl>(path); })) {}

CFileStatistics::CFileStatistics(const CFileStatistics& other)
    : impl_(std::make_unique<CFileStatsImpl>(*other.impl_)) {}

CFileStatistics& CFileStatistics::operator=(const CFileStatistics& other) {
  if (this != &other) *impl_ = *other.impl_;
  return *this;
}

// Defined here because unique_ptr needs the complete CFileStatsImpl to delete it.
CFileStatistics::~CFileStatistics() = default;

// A size of 4294967301 bytes (2^32 + 5) is answered as 5.
uint32_t CFileStatistics::GetFileSize() const { return static_cast<uint32_t>(impl_->size); }
uint64_t CFileStatistics::GetFileSize64() const { return impl_->size; }
uint64_t CFileStatistics::GetCreationTime() const { return impl_->creationTime; }
uint64_t CFileStatistics::GetLastWriteTime() const { return impl_->lastWriteTime; }

}  // namespace plt
