// The deflate transfer coding over zlib-made fixtures: every split of the
// input and one byte at a time give the exact bytes, output past one 32 KB
// buffer, a refusing target, bytes after the stream's end, and broken input.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

#include "Sink.h"
#include "engine/HTStrmLib.h"
#include "engine/HTZip.h"

using codingtest::Sink;

namespace {

// Runs zlib-made streams through the inflating stream and compares what reaches a Sink with the
// original data. Inflater owns the stream and frees it at scope end, while its sink only counts
// that call. Unlike the chunked decoder, this one answers HT_OK even once its stream has ended, so
// the tests judge completeness by the bytes.
std::string zlibCompress(const std::string& data, int level = 6) {
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  std::string out(size, '\0');
  compress2(reinterpret_cast<Bytef*>(&out[0]), &size, reinterpret_cast<const Bytef*>(data.data()),
            static_cast<uLong>(data.size()), level);
  // The buffer starts at the worst-case size, and compress2 has by now stored the real length in
  // size.
  out.resize(size);
  return out;
}

// A raw deflate stream, without the zlib header and checksum.
std::string rawDeflate(const std::string& data) {
  z_stream z{};
  // Negative window bits tell zlib to leave out its header and checksum; 15 is the window size.
  deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  // With room for the worst case, a single deflate call with Z_FINISH can complete the stream.
  std::string out(deflateBound(&z, static_cast<uLong>(data.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(&out[0]);
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

struct Inflater {
  Sink sink;
  HTStream* stream = HTZLib_inflate(nullptr, nullptr, nullptr, &sink.base);
  ~Inflater() { (*stream->isa->_free)(stream); }
  int put(const std::string& bytes) { return codingtest::put(stream, bytes); }
};

TEST(Inflate, EverySplitGivesTheExactBytes) {
  std::string data = codingtest::sample(6000, 5);
  std::string input = zlibCompress(data);
  for (size_t cut = 0; cut <= input.size(); ++cut) {
    Inflater f;
    ASSERT_EQ(HT_OK, f.put(input.substr(0, cut))) << "split at " << cut;
    // At either end of the range one of the two puts is empty, and that must count as neither an
    // end nor an error.
    ASSERT_EQ(HT_OK, f.put(input.substr(cut))) << "split at " << cut;
    ASSERT_TRUE(data == f.sink.data) << "split at " << cut;
  }
}

TEST(Inflate, OneByteAtATimeGivesTheExactBytesPastOneOutputBuffer) {
  std::string data = codingtest::sample(300000, 9);
  std::string input = zlibCompress(data, 9);
  Inflater f;
  for (size_t i = 0; i < input.size(); ++i) ASSERT_EQ(HT_OK, f.put(input.substr(i, 1))) << "at " << i;
  EXPECT_EQ(data.size(), f.sink.data.size());
  EXPECT_TRUE(data == f.sink.data);
}

TEST(Inflate, WholeStreamInOnePut) {
  // A megabyte of one letter compresses to very little, so a single small put has to fill the
  // output buffer many times over.
  std::string data(1 << 20, 'z');
  Inflater f;
  EXPECT_EQ(HT_OK, f.put(zlibCompress(data)));
  EXPECT_TRUE(data == f.sink.data);
}

TEST(Inflate, RefusedOutputIsWrittenAgainAndTheBlockNotInflatedTwice) {
  std::string data = codingtest::sample(200000, 13);
  std::string input = zlibCompress(data);
  Inflater f;
  const size_t piece = 4000;
  for (size_t at = 0; at < input.size(); at += piece) {
    std::string block = input.substr(at, piece);
    // Blocks 1, 3, 5 and so on have one write refused, while even blocks pass straight through.
    f.sink.refuseNext = (at / piece) % 2;  // every other block is refused once
    int status = f.put(block);
    // Offering the block again must only finish the pending output. Inflating its input a second
    // time would corrupt the stream.
    if (status == HT_WOULD_BLOCK) status = f.put(block);  // the same block again
    ASSERT_EQ(HT_OK, status) << "at " << at;
  }
  // An empty put adds no input but gives the stream one more chance to hand over output.
  f.put("");
  EXPECT_TRUE(data == f.sink.data) << "got " << f.sink.data.size() << " of " << data.size();
}

TEST(Inflate, BytesAfterTheEndOfTheStreamAreIgnored) {
  Inflater f;
  EXPECT_EQ(HT_OK, f.put(zlibCompress("hello") + "trailing garbage"));
  EXPECT_EQ("hello", f.sink.data);
  EXPECT_EQ(HT_OK, f.put("more garbage"));
  EXPECT_EQ("hello", f.sink.data);
}

TEST(Inflate, CorruptStreamIsAnError) {
  std::string input = zlibCompress(codingtest::sample(5000, 1));
  // Damage starts at byte 10, so the two-byte zlib header stays valid and the error has to come
  // from the data behind it.
  for (size_t i = 10; i < input.size(); i += 7) input[i] = static_cast<char>(input[i] ^ 0x5a);
  Inflater f;
  EXPECT_EQ(HT_ERROR, f.put(input));
}

TEST(Inflate, RawDeflateWithoutTheZlibHeaderIsAnError) {
  Inflater f;
  EXPECT_EQ(HT_ERROR, f.put(rawDeflate(codingtest::sample(5000, 2))));
}

TEST(Inflate, MissingTargetGivesTheErrorStream) {
  EXPECT_EQ(HTErrorStream(), HTZLib_inflate(nullptr, nullptr, nullptr, nullptr));
}

TEST(Inflate, AbortEndsTheTarget) {
  Sink sink;
  HTStream* stream = HTZLib_inflate(nullptr, nullptr, nullptr, &sink.base);
  EXPECT_EQ(HT_ERROR, (*stream->isa->abort)(stream, nullptr));
  // The sink counts an abort in the same field as a free, so 1 means the target was ended exactly
  // once. The stream is not freed after the abort.
  EXPECT_EQ(1, sink.freed);
}

}  // namespace
