// The chunked transfer coding: the decoder over every split of its input,
// extensions, trailers, malformed frames and sizes that overflow 64 bits; the
// encoder's exact bytes; and both found by name through the coding registry.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Sink.h"
#include "engine/HTAnchor.h"
#include "engine/HTAtom.h"
#include "engine/HTFormat.h"
#include "engine/HTLib.h"
#include "engine/HTReq.h"
#include "engine/HTStrmLib.h"
#include "engine/HTTChunk.h"
#include "engine/HTZip.h"

using codingtest::Sink;

namespace {

// Drives the chunked decoder and encoder through their stream methods, with a Sink as the target
// that collects the output. Decoder and Encoder own one stream each and free it when they leave
// scope. Frames go in whole, cut in two or byte by byte, and both the status and the collected
// bytes are checked. HT_OK means more input is expected, HT_LOADED that the last chunk has been
// dealt with, and HT_ERROR that the frame was refused.
struct Decoder {
  // The sink must stay declared before the stream: members are initialised in this order, and the
  // stream's initialiser takes the sink's address.
  Sink sink;
  HTStream* stream = HTChunkDecoder(nullptr, nullptr, nullptr, &sink.base);
  ~Decoder() {
    if (stream) (*stream->isa->_free)(stream);
  }
  int put(const std::string& bytes) { return codingtest::put(stream, bytes); }
};

// A body in chunks of several sizes, one with an extension, and a trailer.
std::string chunkedFixture(const std::string& body) {
  std::string out;
  // The sizes repeat in a cycle of 4395 bytes. A 9000-byte body takes two full cycles and then
  // chunks of 1, 26 and 183 bytes.
  size_t sizes[] = {1, 26, 255, 4096, 17};
  size_t at = 0;
  for (size_t i = 0; at < body.size(); ++i) {
    size_t n = std::min(sizes[i % 5], body.size() - at);
    char line[32];
    // The second chunk carries the extension and the third has upper-case digits, so 26 gives
    // "1a;name=..." and 255 gives "FF". Both spellings of hex are therefore covered.
    snprintf(line, sizeof line, i == 1 ? "%zx;name=\"v\"\r\n" : (i == 2 ? "%zX\r\n" : "%zx\r\n"), n);
    out += line + body.substr(at, n) + "\r\n";
    at += n;
  }
  return out + "0\r\nExpires: never\r\nX-Trailer: 1\r\n\r\n";
}

TEST(ChunkDecoder, EverySplitDecodesToTheSameBytes) {
  std::string body = codingtest::sample(9000, 7);
  std::string input = chunkedFixture(body);
  for (size_t cut = 0; cut <= input.size(); ++cut) {
    Decoder d;
    int first = d.put(input.substr(0, cut));
    int second = d.put(input.substr(cut));
    ASSERT_TRUE(body == d.sink.data) << "split at " << cut;
    // Only a cut at the very end puts the final line feed into the first part. One byte less
    // leaves the trailer open, so the first put must still report HT_OK.
    ASSERT_EQ(cut == input.size() ? HT_LOADED : HT_OK, first) << "split at " << cut;
    // When the cut is at the end, this put is empty, and the finished decoder still answers
    // HT_LOADED.
    ASSERT_EQ(cut == input.size() ? HT_LOADED : HT_LOADED, second) << "split at " << cut;
  }
}

TEST(ChunkDecoder, OneByteAtATimeDecodesToTheSameBytes) {
  std::string body = codingtest::sample(20000, 3);
  std::string input = chunkedFixture(body);
  Decoder d;
  int status = HT_OK;
  for (size_t i = 0; i < input.size(); ++i) {
    // The check comes before the next byte is put, so HT_LOADED may appear only on the very last
    // byte.
    ASSERT_EQ(HT_OK, status) << "ended early at " << i;
    status = d.put(input.substr(i, 1));
  }
  EXPECT_EQ(HT_LOADED, status);
  EXPECT_TRUE(body == d.sink.data);
}

TEST(ChunkDecoder, BytesAfterTheLastChunkAreNotTheBody) {
  Decoder d;
  // The status line stands for a following response on the same connection. It arrives in the same
  // put as the last chunk and must not reach the target.
  EXPECT_EQ(HT_LOADED, d.put("3\r\nabc\r\n0\r\n\r\nHTTP/1.1 200 OK\r\n"));
  EXPECT_EQ("abc", d.sink.data);
  EXPECT_EQ(HT_LOADED, d.put("more"));
  EXPECT_EQ("abc", d.sink.data);
}

TEST(ChunkDecoder, ExtensionAfterTheDigitsIsSkipped) {
  Decoder d;
  EXPECT_EQ(HT_LOADED, d.put("5;a=1;b=\"x y\"\r\nhello\r\n0 ; last\r\n\r\n"));
  EXPECT_EQ("hello", d.sink.data);
}

TEST(ChunkDecoder, BareLineFeedsAreAccepted) {
  Decoder d;
  EXPECT_EQ(HT_LOADED, d.put("2\nhi\n0\n\n"));
  EXPECT_EQ("hi", d.sink.data);
}

TEST(ChunkDecoder, LastChunkAloneSetsTheLengthToTheEarlierChunksOnFree) {
  HTLibInit("chunk test", "1");
  HTRequest* request = HTRequest_new();
  HTRequest_setAnchor(request, HTAnchor_findAddress("http://h/x"));
  // A false length is planted so that the change to -1, unknown, can be seen as soon as the
  // decoder is made.
  HTAnchor_setLength(HTRequest_anchor(request), 99);
  Sink sink;
  HTStream* stream = HTChunkDecoder(request, nullptr, nullptr, &sink.base);
  EXPECT_EQ(-1, HTAnchor_length(HTRequest_anchor(request)));
  EXPECT_EQ(HT_OK, codingtest::put(stream, "4\r\nabcd\r\n"));
  // The last chunk comes in a put of its own, so the length set on free has to be the 4 bytes from
  // the earlier put, not the 0 of this one.
  EXPECT_EQ(HT_LOADED, codingtest::put(stream, "0\r\n\r\n"));
  EXPECT_EQ(HT_OK, (*stream->isa->_free)(stream));
  EXPECT_EQ(4, HTAnchor_length(HTRequest_anchor(request)));
  EXPECT_EQ(1, sink.freed);
  HTRequest_delete(request);
}

struct BadFrame {
  const char* name;
  std::string input;
};

class MalformedChunks : public ::testing::TestWithParam<BadFrame> {};

TEST_P(MalformedChunks, EndDecodingWithAnError) {
  Decoder d;
  const std::string& input = GetParam().input;
  int status = HT_OK;
  // Feeding single bytes makes the decoder keep its state across puts, and the loop stops at the
  // first status other than HT_OK.
  for (size_t i = 0; i < input.size() && status == HT_OK; ++i) status = d.put(input.substr(i, 1));
  EXPECT_EQ(HT_ERROR, status);
  // A well-formed last chunk must not bring the decoder back after an error.
  EXPECT_EQ(HT_ERROR, d.put("0\r\n\r\n")) << "a failed decoder stays failed";
}

INSTANTIATE_TEST_SUITE_P(Frames, MalformedChunks,
                         ::testing::Values(BadFrame{"SizeOverflowsSixtyFourBits", "10000000000000000\r\n"},
                                           BadFrame{"SizeAboveTheSignedRange", "8000000000000000\r\n"},
                                           BadFrame{"ManyDigitsOverflow", "fffffffffffffffffffffffffff\r\n"},
                                           BadFrame{"NegativeSize", "-5\r\nabcde\r\n"}, BadFrame{"NotHex", "xyz\r\n"},
                                           BadFrame{"EmptySizeLine", "\r\n"},
                                           BadFrame{"DataNotFollowedByCrLf", "3\r\nabcX\r\n0\r\n\r\n"},
                                           BadFrame{"CrWithoutLf", "3\rabc"},
                                           BadFrame{"EndlessExtension", "1;" + std::string(5000, 'e') + "\r\nx\r\n"}),
                         [](const ::testing::TestParamInfo<BadFrame>& info) { return std::string(info.param.name); });

TEST(ChunkDecoder, LargestSignedSizeIsAccepted) {
  Decoder d;
  // This is 2^63 - 1, the largest size allowed. The two bytes reach the target at once, without
  // waiting for the rest of the chunk.
  EXPECT_EQ(HT_OK, d.put("7fffffffffffffff\r\nab"));
  EXPECT_EQ("ab", d.sink.data);
}

TEST(ChunkDecoder, EndlessTrailerIsRefused) {
  Decoder d;
  ASSERT_EQ(HT_OK, d.put("0\r\n"));
  // A line is 1007 bytes and valid by itself, so it is the running total that must be refused,
  // before 2000 lines or about 2 MB.
  std::string line = "X-T: " + std::string(1000, 't') + "\r\n";
  int status = HT_OK;
  for (int i = 0; i < 2000 && status == HT_OK; ++i) status = d.put(line);
  EXPECT_EQ(HT_ERROR, status);
}

// ---------------------------------------------------------------- encoder

struct Encoder {
  Sink sink;
  HTStream* stream;
  explicit Encoder(const char* extension = nullptr)
      : stream(HTChunkEncoder(nullptr, const_cast<char*>(extension), nullptr, &sink.base)) {}
  ~Encoder() { (*stream->isa->_free)(stream); }
  int put(const std::string& bytes) { return codingtest::put(stream, bytes); }
};

TEST(ChunkEncoder, DataThenAnEmptyPutGiveTheExactFrame) {
  Encoder e;
  EXPECT_EQ(HT_OK, e.put("abc"));
  // An empty put is the end-of-body signal: it closes the open chunk and writes the zero-size one.
  EXPECT_EQ(HT_LOADED, e.put(""));
  EXPECT_EQ("3\r\nabc\r\n0\r\n\r\n", e.sink.data);
  EXPECT_EQ(HT_LOADED, e.put("late")) << "nothing after the last chunk";
}

TEST(ChunkEncoder, FirstSizeLineHasNoLeadingLineEndAndSizesAreLowerCaseHex) {
  Encoder e;
  e.put(std::string(255, 'x'));
  e.put("yz");
  e.put("");
  EXPECT_EQ("ff\r\n" + std::string(255, 'x') + "\r\n2\r\nyz\r\n0\r\n\r\n", e.sink.data);
}

TEST(ChunkEncoder, ExtensionFollowsTheSize) {
  Encoder e("x=1");
  e.put("ab");
  // No line end follows "ab" yet. It is written ahead of the next size line or the last chunk,
  // which is why the very first size line has none before it.
  EXPECT_EQ("2 x=1\r\nab", e.sink.data);
}

TEST(ChunkEncoder, RefusedDataIsOfferedAgainWithoutASecondSizeLine) {
  Encoder e;
  ASSERT_EQ(HT_OK, e.put("a"));
  // The sink counts acceptFirst down before it refuses. The put of "\r\n2\r\n" passes and the put
  // of "bc" is turned away, which relies on the encoder writing the size line as one block.
  e.sink.acceptFirst = 1;  // the size line is taken, the data refused
  e.sink.refuseNext = 1;
  EXPECT_EQ(HT_WOULD_BLOCK, e.put("bc"));
  // The caller offers the same bytes again, and the encoder must remember that their size line is
  // already out.
  EXPECT_EQ(HT_OK, e.put("bc"));
  EXPECT_EQ(HT_LOADED, e.put(""));
  EXPECT_EQ("1\r\na\r\n2\r\nbc\r\n0\r\n\r\n", e.sink.data);
}

TEST(ChunkCoding, EncoderOutputDecodesToTheInput) {
  std::string body = codingtest::sample(100000, 11);
  Encoder e;
  // This makes 13 chunks: twelve of 7777 bytes and a last one of 6676, where substr stops at the
  // end of the body.
  for (size_t at = 0; at < body.size(); at += 7777) e.put(body.substr(at, 7777));
  e.put("");
  Decoder d;
  EXPECT_EQ(HT_LOADED, d.put(e.sink.data));
  EXPECT_TRUE(body == d.sink.data);
}

TEST(CodingRegistry, ChunkedAndDeflateAreFoundByName) {
  HTLibInit("chunk test", "1");
  HTFormat_addTransferCoding("deflate", nullptr, HTZLib_inflate, 1.0);
  HTFormat_addTransferCoding("chunked", HTChunkEncoder, HTChunkDecoder, 1.0);
  Sink sink;
  // The last argument picks the direction: 0 gives the decoder and 1 the encoder. Deflate is
  // registered without an encoder, so only its decoder is asked for.
  HTStream* decoder = HTTransferCodingStack(HTAtom_for("chunked"), &sink.base, nullptr, nullptr, 0);
  ASSERT_STREQ("ChunkDecoder", decoder->isa->name);
  HTStream* encoder = HTTransferCodingStack(HTAtom_for("chunked"), &sink.base, nullptr, nullptr, 1);
  ASSERT_STREQ("ChunkEncoder", encoder->isa->name);
  HTStream* inflater = HTTransferCodingStack(HTAtom_for("deflate"), &sink.base, nullptr, nullptr, 0);
  ASSERT_STREQ("ZlibInflate", inflater->isa->name);
  (*decoder->isa->_free)(decoder);
  (*encoder->isa->_free)(encoder);
  (*inflater->isa->_free)(inflater);
}

}  // namespace
