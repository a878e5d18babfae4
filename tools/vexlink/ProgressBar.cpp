// Draws the progress bar: a bar and percentage when the size is known, else
// the byte count, with the average rate, rewritten in place with '\r'.
#include "tools/vexlink/ProgressBar.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>

#include "tools/vexlink/ExitStatus.h"

namespace vexlink_cli {

namespace {

using vantrel::Vexlink::Http;
using vantrel::Vexlink::ProtocolComponent;

constexpr auto kQuietStart = std::chrono::seconds(1);
// Limits redraws when data arrives in quick bursts, since each received piece can call back. The
// callback interval below does the opposite job: it keeps the rate moving while nothing arrives.
constexpr auto kRedrawEvery = std::chrono::milliseconds(100);
constexpr int kCallbackIntervalMs = 250;
constexpr int kDefaultColumns = 80;
constexpr int kMinBarWidth = 10;

// Asked again on each draw, so a resized window is followed. It queries standard error, the stream
// the bar is written to, and not standard output, which may be redirected.
int terminalColumns() {
  winsize size{};
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return kDefaultColumns;
}

// Divides by 1024 until the value fits its unit: 1536 gives "1.5 KiB", 500 gives "500 B". The unit
// index stops at 4, the last entry, so larger values stay in TiB.
std::string humanBytes(double bytes) {
  static const char* const kUnits[] = {"B", "KiB", "MiB", "GiB", "TiB"};
  int unit = 0;
  while (bytes >= 1024.0 && unit < 4) {
    bytes /= 1024.0;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, unit == 0 ? "%.0f %s" : "%.1f %s", bytes, kUnits[unit]);
  return text;
}

}  // namespace

ProgressBar::ProgressBar(bool wanted) : enabled_(wanted && isatty(STDERR_FILENO) == 1) {}

void ProgressBar::installOn(Http& http) {
  if (!enabled_) return;
  http_ = &http;
  // The object keeps a plain pointer to this bar, so the bar must stay alive and in place for as
  // long as callbacks can come.
  http.setCallback(&ProgressBar::callback, this, kCallbackIntervalMs);
}

void ProgressBar::begin(std::uint64_t uploadSize, bool shown) {
  uploadSize_ = uploadSize;
  shown_ = shown;
  started_ = Clock::now();
  // Also makes the old lastDrawn_ harmless, because update() reads it only once drawn_ is true.
  drawn_ = false;
  running_ = true;
}

void ProgressBar::end() {
  if (!enabled_ || !running_) return;
  // A transfer that ended within the quiet start drew nothing, so it leaves no empty line behind.
  // Otherwise the forced update skips the time limits and shows the final figures.
  if (drawn_) {
    update(true);
    std::fputc('\n', stderr);
    std::fflush(stderr);
  }
  running_ = false;
}

void ProgressBar::callback(ProtocolComponent*, void* userData) {
  ProgressBar* self = static_cast<ProgressBar*>(userData);
  if (self != nullptr) self->update(false);
}

void ProgressBar::update(bool force) {
  if (!enabled_ || !running_ || !shown_ || http_ == nullptr) return;
  const Clock::time_point now = Clock::now();
  if (!force && (now - started_ < kQuietStart || (drawn_ && now - lastDrawn_ < kRedrawEvery))) return;
  const int columns = terminalColumns();
  const std::string text = line(columns);
  // Padding with spaces wipes what a longer earlier line left behind. One column stays free so
  // that the cursor does not wrap, which would defeat the '\r'.
  std::fprintf(stderr, "\r%-*s", columns - 1, text.c_str());
  std::fflush(stderr);
  lastDrawn_ = now;
  drawn_ = true;
}

std::string ProgressBar::line(int columns) const {
  const ProtocolComponent::Status status = http_->getStatus();
  const bool uploading = uploadSize_ > 0 && status <= ProtocolComponent::AwaitingResponse;
  const double done = uploading ? http_->getContentUploaded() : http_->getContentDownloaded();
  // The declared length is known once the headers are in; once Completed it
  // is what arrived, which means all of it only when nothing failed.
  const bool lengthKnown = status == ProtocolComponent::TransferringResponseData ||
                           (status == ProtocolComponent::Completed && http_->getResponseCode() < kFirstComponentError);
  const double total = uploading     ? static_cast<double>(uploadSize_)
                       : lengthKnown ? http_->declaredContentLength()
                                     : 0.0;
  const double seconds = std::chrono::duration<double>(Clock::now() - started_).count();
  std::string suffix = std::string(uploading ? " up " : " ") + humanBytes(done);
  if (total > 0) suffix += " of " + humanBytes(total);
  if (seconds > 0) suffix += "  " + humanBytes(done / seconds) + "/s";
  if (total <= 0) return suffix;

  const double fraction = done >= total ? 1.0 : done / total;
  char percent[16];
  std::snprintf(percent, sizeof percent, " %3.0f%%", fraction * 100.0);
  suffix = percent + suffix;
  const int width = columns - 3 - static_cast<int>(suffix.size());
  if (width < kMinBarWidth) return suffix;
  const int filled = static_cast<int>(fraction * width);
  return "[" + std::string(filled, '#') + std::string(width - filled, '-') + "]" + suffix;
}

}  // namespace vexlink_cli
