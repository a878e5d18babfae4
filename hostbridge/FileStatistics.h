// A file's creation and last-write times and its 64-bit size, read once when
// the statistics are made; the transaction start takes an input file's size
// from it.
#pragma once

#include <cstdint>
#include <memory>

#include "hostbridge/CError.h"
#include "hostbridge/KroGen.h"

namespace plt {

class CFileStatsImpl;

class CFileStatistics {
 public:
  // Thrown when the path names no file, or the statistics cannot be read.
  class VEXLINK_EXPORT InvalidFileName : public vantrel::kro::gen::CError {
   public:
    static constexpr int32_t kCode = 1501;
    InvalidFileName() noexcept : CError(kCode) {}
  };

  // The path may end in a pattern with the wildcards '*' and '?': the first
  // match is described.
  explicit CFileStatistics(const vantrel::kro::gen::String<unsigned short>& path);
  explicit CFileStatistics(const unsigned short* path);
  CFileStatistics(const CFileStatistics& other);
  CFileStatistics& operator=(const CFileStatistics& other);
  virtual ~CFileStatistics();

  // The low 32 bits of the size.
  uint32_t GetFileSize() const;
  // The whole size.
  uint64_t GetFileSize64() const;
  // FILETIME values: 100 ns units since 1601-01-01 UTC.
  uint64_t GetCreationTime() const;
  uint64_t GetLastWriteTime() const;

 private:
  std::unique_ptr<CFileStatsImpl> impl_;
};

}  // namespace plt
