// The "buffered_tcp" streams over real loopback TCP connections: the socket
// reader (32,768-byte reads, end of data, resets, bytes kept when the read
// stream would block), the socket writer's resume offset, and the buffered
// writer's limits, growth and delayed flush against a recording target.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "engine/HTBufWrt.h"
#include "engine/HTChannl.h"
#include "engine/HTChunk.h"
#include "engine/HTError.h"
#include "engine/HTHost.h"
#include "engine/HTLib.h"
#include "engine/HTNet.h"
#include "engine/HTReader.h"
#include "engine/HTReq.h"
#include "engine/HTStrmLib.h"
#include "engine/HTTimer.h"
#include "engine/HTWriter.h"

namespace {

// A connected loopback TCP pair: ours (non-blocking) and the peer's.
struct TcpPair {
  // A peer of -1 means that there is nothing left to close. The destructor closes just that end;
  // ours is handed to the channel in Connection.
  int ours = -1, peer = -1;
  TcpPair() {
    int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port in the zeroed address is 0, so the kernel picks a free one. getsockname then reads
    // it back for connect.
    bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(listener, 1);
    socklen_t len = sizeof a;
    getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
    ours = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    // The socket does not block, so this may return before the handshake is done and its result is
    // not looked at. The blocking accept4 that follows waits for the connection.
    connect(ours, reinterpret_cast<sockaddr*>(&a), sizeof a);
    peer = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    close(listener);
  }
  ~TcpPair() {
    if (peer >= 0) close(peer);
  }
  // Loops because send may take only a part. The peer's socket blocks, and the tests read on the
  // same thread afterwards, so the bytes must fit into the socket buffers or this call would not
  // return.
  void peerSends(const std::string& bytes) const {
    size_t off = 0;
    while (off < bytes.size()) {
      ssize_t n = send(peer, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
      if (n <= 0) break;
      off += static_cast<size_t>(n);
    }
  }
  void peerResets() {
    // Lingering for zero seconds makes close send a reset in place of an orderly end. Setting peer
    // to -1 afterwards keeps the destructor from closing that descriptor number a second time.
    linger l{1, 0};
    setsockopt(peer, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    close(peer);
    peer = -1;
  }
};

// A host with a channel on our socket and one net in its pipeline, reading
// into a capture stream: what the reader and writer see on a connection.
struct Connection {
  // Declared first and so destroyed last: the peer's end stays open until the net and request are
  // gone.
  TcpPair tcp;
  HTHost* host;
  HTChannel* channel;
  HTRequest* request;
  HTNet* net;
  HTChunk* captured = nullptr;

  Connection() {
    HTLibInit("transport test", "1");
    host = HTHost_new("peer.test", 80);
    channel = HTChannel_new(tcp.ours, nullptr, 1);
    HTHost_setChannel(host, channel);
    request = HTRequest_new();
    net = HTNet_new();
    net->request = request;
    HTRequest_setNet(request, net);
    HTNet_setHost(net, host);
    HTHost_addNet(host, net);
    HTNet_setReadStream(net, HTStreamToChunk(request, &captured, 0));
  }
  ~Connection() {
    HTStream* read = HTNet_readStream(net);
    // The stream is taken off the net before it is freed, so HTNet_delete does not meet a dangling
    // pointer. A test that swaps in a stream of its own has to put the capture stream back for
    // this to work.
    HTNet_setReadStream(net, nullptr);
    if (read) (*read->isa->_free)(read);
    HTNet_delete(net, HT_IGNORE);
    HTRequest_delete(request);
    HTChunk_delete(captured);
  }
  // Clears the chunk after copying, so each call returns only what has arrived since the one
  // before.
  std::string take() {
    std::string s = captured && HTChunk_size(captured) > 0
                        ? std::string(HTChunk_data(captured), static_cast<size_t>(HTChunk_size(captured)))
                        : std::string();
    if (captured) HTChunk_clear(captured);
    return s;
  }
  // Waits until the peer's bytes can be read on our side.
  void settle() const { std::this_thread::sleep_for(std::chrono::milliseconds(20)); }
};

// ---------------------------------------------------------------- reader

struct ReaderTest : ::testing::Test {
  Connection c;
  HTInputStream* reader = nullptr;
  void SetUp() override {
    reader = HTReader_new(c.host, c.channel, nullptr, 0);
    HTChannel_setInput(c.channel, reader);
  }
  // Calls the socket reader directly, without an event loop, so one call stands for one read
  // event.
  int read() { return HTSocketReader_read(reader); }
};

TEST_F(ReaderTest, HandsTheBytesOnAndWaitsForTheNextEvent) {
  c.tcp.peerSends("hello");
  c.settle();
  // HT_WOULD_BLOCK is also the result of a read that delivered bytes: it asks for the next event
  // and does not mean that nothing came.
  EXPECT_EQ(HT_WOULD_BLOCK, read());
  EXPECT_EQ("hello", c.take());
  EXPECT_EQ(5, HTNet_bytesRead(c.net));
}

TEST_F(ReaderTest, OneReadTakesAtMost32768Bytes) {
  c.tcp.peerSends(std::string(40000, 'a'));
  c.settle();
  // One call does a single read and leaves the rest in the socket: 32,768 bytes first, then 40,000
  // - 32,768 = 7,232.
  EXPECT_EQ(HT_WOULD_BLOCK, read());
  EXPECT_EQ(32768u, c.take().size());
  EXPECT_EQ(HT_WOULD_BLOCK, read());
  EXPECT_EQ(40000u - 32768u, c.take().size());
}

TEST_F(ReaderTest, OrderlyCloseIsTheEndOfData) {
  // Closes only the sending direction, which the reader sees as a read of zero bytes.
  shutdown(c.tcp.peer, SHUT_WR);
  c.settle();
  EXPECT_EQ(HT_CLOSED, read());
}

TEST_F(ReaderTest, ResetByThePeerIsTheEndOfDataNotAnError) {
  c.tcp.peerResets();
  c.settle();
  EXPECT_EQ(HT_CLOSED, read());
  EXPECT_EQ(0, HTList_count(HTRequest_error(c.request)));
}

TEST_F(ReaderTest, NothingToReadWouldBlock) { EXPECT_EQ(HT_WOULD_BLOCK, read()); }

TEST_F(ReaderTest, NetWithoutReadStreamIsAnError) {
  HTStream* read = HTNet_readStream(c.net);
  HTNet_setReadStream(c.net, nullptr);
  // The local variable named read hides the fixture's method, hence this->.
  EXPECT_EQ(HT_ERROR, this->read());
  HTNet_setReadStream(c.net, read);
}

// A read stream that takes nothing the first time.
struct Stubborn {
  // Must stay the first member, because the functions below cast the HTStream pointer back to
  // Stubborn.
  HTStream base;
  int refusals;
  std::string taken;
};
int stubbornPut(HTStream* me, const char* b, int l) {
  auto* s = reinterpret_cast<Stubborn*>(me);
  // With refusals at 1 the first call is refused and brings it to 0; the second call and those
  // after it are taken.
  if (s->refusals-- > 0) return HT_WOULD_BLOCK;
  s->taken.append(b, static_cast<size_t>(l));
  return HT_OK;
}
int stubbornChar(HTStream* me, char c) { return stubbornPut(me, &c, 1); }
int stubbornString(HTStream* me, const char* s) { return stubbornPut(me, s, static_cast<int>(strlen(s))); }
int stubbornOk(HTStream*) { return HT_OK; }
int stubbornAbort(HTStream*, HTList*) { return HT_ERROR; }
// The free slot holds stubbornOk, which releases nothing, as the object lives on the test's stack.
const HTStreamClass kStubbornClass = {"Stubborn",   stubbornOk,     stubbornOk, stubbornAbort,
                                      stubbornChar, stubbornString, stubbornPut};

TEST_F(ReaderTest, BytesTheReadStreamRefusesAreOfferedAgain) {
  Stubborn s{{&kStubbornClass}, 1, ""};
  HTStream* capture = HTNet_readStream(c.net);
  HTNet_setReadStream(c.net, &s.base);
  c.tcp.peerSends("abc");
  c.settle();
  EXPECT_EQ(HT_WOULD_BLOCK, read());
  EXPECT_EQ("", s.taken);
  c.tcp.peerSends("def");
  c.settle();
  // The first read took "abc" off the socket and had it refused. This one offers the kept "abc"
  // again without adding the waiting "def", which needs a third read.
  EXPECT_EQ(HT_WOULD_BLOCK, read());
  EXPECT_EQ("abc", s.taken) << "the kept bytes come first, alone";
  EXPECT_EQ(HT_WOULD_BLOCK, read());
  EXPECT_EQ("abcdef", s.taken);
  // The stack object must not remain on the net, since the destructor of Connection frees whatever
  // read stream it finds there.
  HTNet_setReadStream(c.net, capture);
}

// ---------------------------------------------------------------- socket writer

TEST(SocketWriter, BlockedSendResumesWithinTheSameBlock) {
  Connection c;
  HTOutputStream* writer = HTWriter_new(c.host, c.channel, nullptr, 0);
  HTChannel_setOutput(c.channel, writer);

  // Larger than the two socket buffers take before the peer reads.
  std::string block(16 << 20, '\0');
  // The value depends on the position, and the i / 251 term shifts the pattern, so a lost or
  // repeated stretch shows up in the final comparison.
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 7 + i / 251);
  int status = HTSocketWriter_write(writer, block.data(), static_cast<int>(block.size()));
  ASSERT_EQ(HT_WOULD_BLOCK, status);
  long firstPart = HTNet_bytesWritten(c.net);
  EXPECT_GT(firstPart, 0);
  EXPECT_LT(firstPart, static_cast<long>(block.size()));

  std::string received;
  // Until the join this thread alone changes received, and the test thread does not look at it
  // before then.
  std::thread drain([&] {
    char buf[65536];
    while (received.size() < block.size()) {
      ssize_t n = recv(c.tcp.peer, buf, sizeof buf, 0);
      if (n <= 0) break;
      received.append(buf, static_cast<size_t>(n));
    }
  });
  int tries = 0;
  // Each retry passes the same pointer and full length, because the writer itself remembers how
  // far it got. Had the first call sent 3,000,000 bytes, the next one would go on at offset
  // 3,000,000.
  while ((status = HTSocketWriter_write(writer, block.data(), static_cast<int>(block.size()))) == HT_WOULD_BLOCK &&
         ++tries < 1000000) {
    // Waits up to 100 ms for room in the send buffer, so the retries do not spin.
    pollfd p{c.tcp.ours, POLLOUT, 0};
    poll(&p, 1, 100);
  }
  // If the write did not finish, the drain thread would wait in recv for bytes that never come.
  // The shutdown ends that recv and lets the join return.
  if (status != HT_OK) shutdown(c.tcp.peer, SHUT_RDWR);
  drain.join();
  EXPECT_EQ(HT_OK, status);
  EXPECT_EQ(static_cast<long>(block.size()), HTNet_bytesWritten(c.net));
  // Compared inside EXPECT_TRUE so that a failure does not print two strings of 16 MiB.
  EXPECT_TRUE(received == block) << "bytes lost or sent twice: got " << received.size();
}

TEST(SocketWriter, PeerThatResetsGivesAnErrorNotASignal) {
  Connection c;
  HTOutputStream* writer = HTWriter_new(c.host, c.channel, nullptr, 0);
  HTChannel_setOutput(c.channel, writer);
  c.tcp.peerResets();
  c.settle();
  std::string block(1 << 20, 'x');
  int status = HT_OK;
  // The error need not show on the first call, so anything but HT_ERROR is tolerated for up to 100
  // writes.
  for (int i = 0; i < 100 && status != HT_ERROR; ++i)
    status = HTSocketWriter_write(writer, block.data(), static_cast<int>(block.size()));
  EXPECT_EQ(HT_ERROR, status);
  EXPECT_EQ(1, HTHost_brokenPipe(c.host));
  const HTError* e = static_cast<const HTError*>(HTList_firstObject(HTRequest_error(c.request)));
  ASSERT_NE(nullptr, e);
  EXPECT_STREQ("NETWRITE", HTError_location(e));
}

// ---------------------------------------------------------------- buffered writer

struct Recording {
  // First member for the same reason as in Stubborn: recPut casts the stream pointer back to
  // Recording.
  HTOutputStream base;
  std::vector<std::string> writes;
  int refuse = 0;  // refuse this many writes
};
int recPut(HTStream* me, const char* b, int l) {
  auto* r = reinterpret_cast<Recording*>(me);
  if (r->refuse > 0) {
    --r->refuse;
    return HT_WOULD_BLOCK;
  }
  // One entry per accepted write, so tests can check how the bytes were grouped as well as what
  // they were. A refused write leaves no entry.
  r->writes.emplace_back(b, static_cast<size_t>(l));
  return HT_OK;
}
int recChar(HTStream* me, char c) { return recPut(me, &c, 1); }
int recString(HTStream* me, const char* s) { return recPut(me, s, static_cast<int>(strlen(s))); }
int recOk(HTStream*) { return HT_OK; }
int recAbort(HTStream*, HTList*) { return HT_ERROR; }
int recClose(HTOutputStream*) { return HT_OK; }
const HTOutputStreamClass kRecordingClass = {{"Recording", recOk, recOk, recAbort, recChar, recString, recPut},
                                             recClose};

// Moves only when a test adds to it, so timer tests need no sleeping.
uint32_t fakeNow = 1000;
uint32_t fakeTick() { return fakeNow; }

struct BufferedTest : ::testing::Test {
  Connection c;
  Recording target{{&kRecordingClass.base}, {}, 0};
  HTOutputStream* writer = nullptr;

  void make(int size) {
    // The target takes the place of a socket writer, so these tests see exactly what the buffer
    // passes on and when.
    writer = HTBufferedSocketWriter_newTarget(c.host, c.channel, nullptr, size, &target.base);
    ASSERT_NE(nullptr, writer);
  }
  void TearDown() override {
    // Runs before the members are destroyed, so the target and host still exist while the writer
    // closes. The tick function is reset for each test, so fakeTick does not stay installed.
    if (writer) HTOutputStream_class(writer)->close(writer);
    HTTimer_setTickFunction(nullptr);
  }
  int put(const std::string& s) { return (*writer->isa->put_block)(writer, s.data(), static_cast<int>(s.size())); }
  int flush(bool forced) {
    // Written before each flush, so a forced flush does not carry over into a later delayed one.
    c.host->forceWriteFlush = forced ? 1 : 0;
    return HTBufferWriter_flush(writer);
  }
  std::string all() const {
    std::string s;
    for (auto& w : target.writes) s += w;
    return s;
  }
};

TEST_F(BufferedTest, BlockOverTheLimitIsRefusedAndTheBufferKept) {
  make(1024);
  ASSERT_EQ(HT_OK, put("kept"));
  // One byte more than the block the next test has accepted at the same buffer size. The refusal
  // must not disturb "kept", which is already buffered.
  EXPECT_EQ(HT_ERROR, put(std::string(32769, 'x')));
  EXPECT_EQ(HT_OK, flush(true));
  EXPECT_EQ("kept", all());
}

TEST_F(BufferedTest, BlockOfExactlyTheLimitIsAccepted) {
  make(1024);
  EXPECT_EQ(HT_OK, put(std::string(32768, 'y')));
  EXPECT_EQ(HT_OK, flush(true));
  EXPECT_EQ(std::string(32768, 'y'), all());
}

TEST_F(BufferedTest, SmallPutsStayBufferedUntilAPutNoLongerFits) {
  make(131072);
  const std::string piece(100, 'p');
  // 131,072 / 100 gives 1,310 pieces, or 131,000 bytes. The 72 bytes left over cannot hold another
  // piece, so the next put first writes out the 131,000 and then buffers its own 100.
  int fitting = 131072 / 100;
  for (int i = 0; i < fitting; ++i) ASSERT_EQ(HT_OK, put(piece));
  EXPECT_TRUE(target.writes.empty());
  ASSERT_EQ(HT_OK, put(piece));
  ASSERT_EQ(1u, target.writes.size()) << "the buffered bytes go out first";
  EXPECT_EQ(static_cast<size_t>(fitting) * 100, target.writes[0].size());
  EXPECT_EQ(HT_OK, flush(true));
  ASSERT_EQ(2u, target.writes.size());
  EXPECT_EQ(piece, target.writes[1]) << "the new piece was buffered after the write";
}

TEST_F(BufferedTest, SmallPutsStayBufferedUntilAFlush) {
  make(131072);
  for (int i = 0; i < 10; ++i) ASSERT_EQ(HT_OK, put(std::string(100, static_cast<char>('a' + i))));
  EXPECT_TRUE(target.writes.empty());
  EXPECT_EQ(HT_OK, flush(true));
  ASSERT_EQ(1u, target.writes.size());
  EXPECT_EQ(1000u, target.writes[0].size());
}

TEST_F(BufferedTest, BufferGrowsPastItsSizeOnlyUpToTheLimit) {
  make(1024);
  ASSERT_EQ(HT_OK, put(std::string(1000, 'a')));
  EXPECT_TRUE(target.writes.empty());
  // 1,000 bytes fit into 1,024, but 3,000 do not. That is still under the limit of 32,768, so the
  // buffer grows, takes both blocks and passes them on in a single write.
  ASSERT_EQ(HT_OK, put(std::string(2000, 'b')));
  EXPECT_EQ(1u, target.writes.size()) << "over the initial size: written at once";
  EXPECT_EQ(std::string(1000, 'a') + std::string(2000, 'b'), all());
}

TEST_F(BufferedTest, WouldBlockKeepsTheBytesForTheNextFlush) {
  make(1024);
  ASSERT_EQ(HT_OK, put("abc"));
  target.refuse = 1;
  EXPECT_EQ(HT_WOULD_BLOCK, flush(true));
  EXPECT_TRUE(target.writes.empty());
  // The refused "abc" is still in the buffer, so "def" is appended behind it and the order holds.
  ASSERT_EQ(HT_OK, put("def"));
  EXPECT_EQ(HT_OK, flush(true));
  EXPECT_EQ("abcdef", all());
}

TEST_F(BufferedTest, DelayedFlushWaitsForItsTimerToBeDue) {
  // The clock is replaced before the writer exists, so no timer of this writer starts on real
  // time.
  HTTimer_setTickFunction(fakeTick);
  make(1024);
  ASSERT_EQ(HT_OK, put("late"));
  // A delayed flush returns HT_OK although nothing was written. The delay counts from this call,
  // and the second flush comes at the same fake time.
  EXPECT_EQ(HT_OK, flush(false));
  EXPECT_TRUE(target.writes.empty()) << "the host asked for a delay";
  EXPECT_EQ(HT_OK, flush(false));
  EXPECT_TRUE(target.writes.empty()) << "the delay has not passed";
  fakeNow += static_cast<uint32_t>(c.host->delay) + 1;
  EXPECT_EQ(HT_OK, flush(false));
  EXPECT_EQ("late", all());
}

TEST(BufferedWriterNew, SizeZeroTakesTheSocketSendBuffer) {
  Connection c;
  int size = 65536;
  setsockopt(c.tcp.ours, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
  int actual = 0;
  socklen_t len = sizeof actual;
  // Read back because the kernel may adjust the request; Linux doubles it, so 65,536 can come back
  // as 131,072.
  getsockopt(c.tcp.ours, SOL_SOCKET, SO_SNDBUF, &actual, &len);
  HTBufferedSocketWriter* w = HTBufferWriter_new(0, c.host, c.channel);
  ASSERT_NE(nullptr, w);
  EXPECT_EQ(actual, w->allocated);
  EXPECT_EQ(actual, w->growth);
  HTOutputStream* out = HTWriter_new(c.host, c.channel, nullptr, 0);
  // HTBufferWriter_new is given no target, so one is attached before the writer is closed.
  w->target = out;
  HTOutputStream_class(&w->base)->close(&w->base);
}

TEST(BufferedWriterNew, ChannelThatHasAnOutputStreamGetsNoSecond) {
  Connection c;
  HTOutputStream* first = HTBufferedSocketWriter_new(c.host, c.channel, nullptr, 0);
  ASSERT_NE(nullptr, first);
  // Until this call the channel does not know of the first writer; afterwards a second one is
  // refused with a null pointer.
  HTChannel_setOutput(c.channel, first);
  EXPECT_EQ(nullptr, HTBufferedSocketWriter_new(c.host, c.channel, nullptr, 0));
  EXPECT_EQ(nullptr, HTBufferWriter_new(0, nullptr, c.channel));
}

}  // namespace
