// Helpers of the encoder tests: whole conversions run the way the string
// class runs them (pieces with the continue flag), and readable dumps of
// byte and unit sequences for failure messages.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "script/javascript/Encoder.h"

namespace encoder_test {

using Bytes = std::vector<uint8_t>;
using Units = std::vector<sUniChar>;

struct Result {
  std::vector<uint32_t> out;  // bytes or units
  int32_t consumed = 0;
  int16_t error = 0;
};

inline std::string dump(const std::vector<uint32_t>& items) {
  std::string s;
  char buf[16];
  for (uint32_t v : items) {
    std::snprintf(buf, sizeof buf, "%s%X", s.empty() ? "" : " ", v);
    s += buf;
  }
  return "[" + s + "]";
}

template <typename T>
std::vector<uint32_t> widen(const std::vector<T>& v) {
  return std::vector<uint32_t>(v.begin(), v.end());
}

// Guard cells behind the room handed to the encoder show any overrun.
constexpr uint32_t kGuardCells = 8;
constexpr uint8_t kGuard = 0xA5;

// Runs decode (or encode) over `input` with output pieces of `room`,
// advancing by the consumed count with the continue flag set after the first
// piece, until the input is used up or a call takes nothing. Checks that no
// call writes beyond its room.
template <typename In, typename Out, typename Call>
Result runPieces(const std::vector<In>& input, int32_t room, Call call) {
  Result r;
  int32_t done = 0;
  bool continued = false;
  const int32_t n = static_cast<int32_t>(input.size());
  do {
    std::vector<Out> out(static_cast<size_t>(room) + kGuardCells, static_cast<Out>(kGuard * 0x101));
    sEncoder& e = call(input.data() + done, n - done, out.data(), room, continued);
    for (size_t i = static_cast<size_t>(room); i < out.size(); ++i)
      EXPECT_EQ(out[i], static_cast<Out>(kGuard * 0x101)) << "written beyond the room of " << room;
    EXPECT_GE(e.produced, 0);
    EXPECT_LE(e.produced, room);
    for (int32_t i = 0; i < e.produced; ++i) r.out.push_back(out[static_cast<size_t>(i)]);
    r.error = e.error;
    continued = true;
    if (e.consumed <= 0) break;
    done += e.consumed;
  } while (done < n);
  r.consumed = done;
  return r;
}

inline Result decodeAll(sEncoder& e, const Bytes& bytes, int32_t room) {
  return runPieces<uint8_t, sUniChar>(
      bytes, room, [&](const uint8_t* in, int32_t n, sUniChar* out, int32_t cap, bool c) -> sEncoder& {
        e.decode(in, n, out, cap, c);
        return e;
      });
}

inline Result encodeAll(sEncoder& e, const Units& units, int32_t room) {
  return runPieces<sUniChar, uint8_t>(
      units, room, [&](const sUniChar* in, int32_t n, uint8_t* out, int32_t cap, bool c) -> sEncoder& {
        e.encode(in, n, out, cap, c);
        return e;
      });
}

}  // namespace encoder_test
