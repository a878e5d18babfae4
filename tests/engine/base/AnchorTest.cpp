// Anchors: a new parent per address, children by tag, links both ways, the
// deletion rules (documents, holds by requests, anchors still linked to) and
// the metadata taken from raw headers.
#include <gtest/gtest.h>

#include <string>

#include "engine/HTAnchor.h"
#include "engine/HTAssoc.h"
#include "engine/HTAtom.h"
#include "engine/HTMemory.h"
#include "engine/HTMethod.h"
#include "engine/HTResponse.h"

namespace {

// HTAnchor_address hands back a string that the caller must release with HTMemory_free, so it is
// copied into a std::string first. A null result becomes "<null>", because building a std::string
// from a null pointer is undefined; a failed lookup then shows up as readable text in the failure
// message.
std::string addressOf(HTAnchor* anchor) {
  char* a = HTAnchor_address(anchor);
  std::string out = a ? a : "<null>";
  HTMemory_free(a);
  return out;
}

// Two calls with the same URL give two different anchors, so a test has to keep the pointer it
// got; asking again does not lead back to the first one.
HTParentAnchor* newParent(const char* url) { return HTAnchor_parent(HTAnchor_findAddress(url)); }

class AnchorTest : public ::testing::Test {
 protected:
  // The anchor table outlives a single test, and several tests compare HTAnchor_count() with an
  // exact number. Emptying it here gives the next test a table with no leftovers. The null
  // argument means that documents still set on anchors are not collected for anyone.
  void TearDown() override { HTAnchor_deleteAll(nullptr); }
};

TEST_F(AnchorTest, EveryFindMakesANewParentWithTheSimplifiedAddress) {
  HTAnchor* a = HTAnchor_findAddress("HTTP://Host:80/a/./b");
  HTAnchor* b = HTAnchor_findAddress("HTTP://Host:80/a/./b");
  EXPECT_NE(a, b);
  EXPECT_EQ(HTAnchor_parent(a), a);
  EXPECT_EQ(addressOf(a), "http://host/a/b");
  HTParentAnchor* p = HTAnchor_parent(a);
  // "www/unknown" and -1 are the not-yet-known values of format and length; HTAnchor_clearHeader
  // goes back to the same two.
  EXPECT_STREQ(HTAtom_name(HTAnchor_format(p)), "www/unknown");
  EXPECT_EQ(HTAnchor_length(p), -1);
  EXPECT_EQ(HTAnchor_findAddress(nullptr), nullptr);
}

TEST_F(AnchorTest, FragmentGivesAChildOfANewParent) {
  // Only the part before '#' is simplified: "/x/../doc" becomes "/doc" and the host is
  // lower-cased, while the tag "Part2" keeps its capital.
  HTAnchor* child = HTAnchor_findAddress("http://H/x/../doc#Part2");
  ASSERT_NE(child, nullptr);
  HTParentAnchor* parent = HTAnchor_parent(child);
  EXPECT_NE(static_cast<HTAnchor*>(parent), child);
  EXPECT_EQ(addressOf(parent), "http://h/doc");
  EXPECT_EQ(addressOf(child), "http://h/doc#Part2");
  HTAnchor* again = HTAnchor_findAddress("http://H/x/../doc#Part2");
  EXPECT_NE(again, child);
  EXPECT_NE(HTAnchor_parent(again), parent);
  // Within one parent a tag names one child; a missing tag always a new one.
  EXPECT_EQ(HTAnchor_findChild(parent, "Part2"), child);
  // Tags are case-sensitive, so "part2" does not find the child "Part2"; the lookup answers with a
  // different child instead of failing.
  EXPECT_NE(HTAnchor_findChild(parent, "part2"), child);
  HTChildAnchor* untagged = HTAnchor_findChild(parent, nullptr);
  EXPECT_NE(HTAnchor_findChild(parent, nullptr), untagged);
  // A child without a tag reports the plain address of its parent, with no trailing '#'.
  EXPECT_EQ(addressOf(untagged), "http://h/doc");
  EXPECT_EQ(HTAnchor_findChild(nullptr, "x"), nullptr);
}

// Where char is signed, a byte such as 0xC3 is a negative number, and a hash that used it
// unconverted could index in front of its table. The address covers both the parent's path and the
// child's tag, and finding the tag again must give the very same child.
TEST_F(AnchorTest, BytesAboveAsciiInAddressesAndTagsAreHashedSafely) {
  HTAnchor* a = HTAnchor_findAddress("http://h/\xC3\xA9t\xC3\xA9/\xFF\x80#\xE2\x82\xAC");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(addressOf(a), "http://h/\xC3\xA9t\xC3\xA9/\xFF\x80#\xE2\x82\xAC");
  EXPECT_EQ(HTAnchor_findChild(HTAnchor_parent(a), "\xE2\x82\xAC"), a);
}

TEST_F(AnchorTest, EmptyFragmentMakesAParent) {
  // A '#' with nothing after it creates no child: the result is its own parent.
  HTAnchor* a = HTAnchor_findAddress("http://h/x#");
  EXPECT_EQ(HTAnchor_parent(a), a);
}

TEST_F(AnchorTest, PhysicalAddressFallsBackToTheAddress) {
  HTParentAnchor* p = newParent("http://h/x");
  // With no physical address set, the getter answers the anchor's own address. Setting one hides
  // that address and clearing it brings it back, so callers need no separate check for "not set".
  EXPECT_STREQ(HTAnchor_physical(p), "http://h/x");
  HTAnchor_setPhysical(p, "http://gateway/h/x");
  EXPECT_STREQ(HTAnchor_physical(p), "http://gateway/h/x");
  HTAnchor_clearPhysical(p);
  EXPECT_STREQ(HTAnchor_physical(p), "http://h/x");
  EXPECT_EQ(HTAnchor_physical(nullptr), nullptr);
}

TEST_F(AnchorTest, FirstLinkIsTheMainLinkLaterOnesGoToTheList) {
  HTParentAnchor* src = newParent("http://h/src");
  HTParentAnchor* dst = newParent("http://h/dst");
  // The first link fills the main link and leaves the sub-link list null, not merely empty. The
  // list appears with the second link, even when that goes to the same destination.
  EXPECT_EQ(HTLink_add(src, dst, nullptr, METHOD_PUT), 1);
  EXPECT_EQ(HTLink_destination(HTAnchor_mainLink(src)), dst);
  EXPECT_EQ(HTLink_method(HTAnchor_mainLink(src)), METHOD_PUT);
  EXPECT_EQ(HTAnchor_subLinks(src), nullptr);
  HTAtom* type = HTAtom_for("SEE_OTHER");
  HTLink_add(src, dst, type, METHOD_GET);
  ASSERT_EQ(HTList_count(HTAnchor_subLinks(src)), 1);
  EXPECT_EQ(HTLink_type(static_cast<HTLink*>(HTList_firstObject(HTAnchor_subLinks(src)))), type);
  EXPECT_EQ(HTList_count(dst->sources), 2);  // the source once per call
  // A link needs both ends; with either one null the call returns 0.
  EXPECT_EQ(HTLink_add(nullptr, dst, nullptr, 0), 0);
  EXPECT_EQ(HTLink_add(src, nullptr, nullptr, 0), 0);
}

TEST_F(AnchorTest, AnchorHoldingADocumentIsKeptUntilTheDocumentGoes) {
  int body = 0;
  HTParentAnchor* p = newParent("http://h/body");
  // A non-null document pointer is enough to block deletion: HTAnchor_delete returns 0 and the
  // anchor stays usable. Once the pointer is cleared, the same call returns 1 and the table is
  // empty.
  HTAnchor_setDocument(p, &body);
  EXPECT_EQ(HTAnchor_delete(p), 0);
  HTAnchor_setDocument(p, nullptr);
  EXPECT_EQ(HTAnchor_delete(p), 1);
  EXPECT_EQ(HTAnchor_count(), 0);
  EXPECT_EQ(HTAnchor_delete(nullptr), 0);
}

TEST_F(AnchorTest, AnchorOthersLinkToIsNeverFreed) {
  // Without children too: freeing it would leave the source's link dangling.
  HTParentAnchor* src = newParent("http://h/src");
  HTParentAnchor* dst = newParent("http://h/dst");
  int keep = 0;
  HTAnchor_setDocument(src, &keep);
  HTLink_add(src, dst, nullptr, METHOD_GET);
  EXPECT_EQ(HTAnchor_delete(dst), 0);
  // Reading the address through the source's link shows that the destination is still alive after
  // the refused deletion.
  EXPECT_EQ(addressOf(HTLink_destination(HTAnchor_mainLink(src))), "http://h/dst");
  // Once the source lets go, the destination is deleted with it.
  HTAnchor_setDocument(src, nullptr);
  EXPECT_EQ(HTAnchor_delete(src), 1);
}

TEST_F(AnchorTest, LinkedToAnchorWithChildrenDropsTheChildrensLinks) {
  HTParentAnchor* src = newParent("http://h/src");
  HTParentAnchor* page = newParent("http://h/page");
  HTParentAnchor* other = newParent("http://h/other");
  int doc = 0;
  HTAnchor_setDocument(src, &doc);
  // The document keeps this anchor alive when it loses its only source below. Without it the
  // cascade would delete the anchor, and the later read of other->sources would touch freed
  // memory.
  HTAnchor_setDocument(other, &doc);
  HTLink_add(src, page, nullptr, METHOD_GET);
  HTChildAnchor* section = HTAnchor_findChild(page, "s1");
  HTLink_add(section, other, nullptr, METHOD_GET);
  EXPECT_EQ(HTList_count(other->sources), 1);
  // A result of 0 does not mean that nothing changed. The page stays because src links to it, but
  // the links of its children are taken apart: section loses its destination, and the source count
  // of other falls from 1 to 0.
  EXPECT_EQ(HTAnchor_delete(page), 0);
  EXPECT_EQ(HTLink_destination(HTAnchor_mainLink(section)), nullptr);
  EXPECT_EQ(HTList_count(other->sources), 0);
}

TEST_F(AnchorTest, DeletingCascadesToDestinationsWithoutDocument) {
  HTParentAnchor* a = newParent("http://h/a");
  HTParentAnchor* b = newParent("http://h/b");
  HTParentAnchor* c = newParent("http://h/c");
  int doc = 0;
  HTAnchor_setDocument(c, &doc);
  HTLink_add(a, b, nullptr, METHOD_GET);
  HTLink_add(b, c, nullptr, METHOD_GET);
  EXPECT_EQ(HTAnchor_delete(a), 1);  // b goes with it; c keeps its document
  EXPECT_EQ(HTAnchor_count(), 1);
  // When b goes, it must also be struck from the source list of c, or c would keep a pointer to a
  // freed anchor.
  EXPECT_EQ(HTList_count(c->sources), 0);
  HTList* documents = HTList_new();
  // Given a list, HTAnchor_deleteAll puts the documents of the deleted anchors into it. The list
  // still belongs to the caller, who deletes it; the document here is a local variable, so only
  // its address is compared.
  HTAnchor_deleteAll(documents);
  EXPECT_EQ(HTList_count(documents), 1);
  EXPECT_EQ(HTList_firstObject(documents), &doc);
  HTList_delete(documents);
}

TEST_F(AnchorTest, CyclesAndSelfLinksAreDeletedOnce) {
  HTParentAnchor* a = newParent("http://h/a");
  HTParentAnchor* b = newParent("http://h/b");
  HTLink_add(a, b, nullptr, METHOD_GET);
  HTLink_add(b, a, nullptr, METHOD_GET);
  HTLink_add(a, a, nullptr, METHOD_GET);
  // A link to its own child makes a its own source once more, beside the direct self-link above.
  // Deletion has to follow all these paths and still free each anchor a single time.
  HTLink_add(a, HTAnchor_findChild(a, "x"), nullptr, METHOD_GET);
  // b loses its only source and goes in the cascade; then nothing links to a.
  EXPECT_EQ(HTAnchor_delete(a), 1);
  EXPECT_EQ(HTAnchor_count(), 0);
}

// The request anchor and the body anchor of a transaction, linked in either
// direction: the request holds both, so deleting one end never frees an
// anchor the request still uses.
void linkBodyThenRelease(bool requestToBody) {
  int body = 0;
  HTParentAnchor* request = newParent("http://h/put-target");
  HTParentAnchor* entity = newParent("file:/tmp/vx1.1700000000.0");
  // The holds come before the link and before any deletion, so from here on neither anchor can
  // disappear until its own release.
  HTAnchor_hold(request);
  HTAnchor_hold(entity);
  HTAnchor_setDocument(entity, &body);
  if (requestToBody)
    HTLink_add(request, entity, nullptr, METHOD_PUT);
  else
    HTLink_add(entity, request, nullptr, METHOD_PUT);

  // The caller is done with the body; deleting either anchor while the
  // request holds them changes nothing.
  HTAnchor_setDocument(entity, nullptr);
  // By now the entity has no document, so a document no longer protects it; the hold is what makes
  // HTAnchor_delete return 0. The address checks below would read freed memory if either anchor
  // had gone.
  EXPECT_EQ(HTAnchor_delete(entity), 0);
  EXPECT_EQ(HTAnchor_delete(request), 0);
  EXPECT_EQ(addressOf(request), "http://h/put-target");
  EXPECT_EQ(addressOf(entity), "file:/tmp/vx1.1700000000.0");

  // The request lets go of both: everything is freed (ASan checks no leak or
  // use after free; the table ends empty).
  HTAnchor_release(request);
  // This pointer must still be valid after the first release. With the link from request to
  // entity, the entity's own hold carries it through the cascade. With the link the other way, the
  // request is still linked to after its own release, and goes only when the entity is deleted
  // here.
  HTAnchor_release(entity);
}

TEST_F(AnchorTest, RequestAnchorLinkedToBodyAnchorIsFreedWhenReleased) {
  // With true the body is the destination, so releasing the request reaches a body that is still
  // held.
  linkBodyThenRelease(true);
  EXPECT_EQ(HTAnchor_count(), 0);
}

TEST_F(AnchorTest, BodyAnchorLinkedToRequestAnchorIsFreedWhenReleased) {
  // With false the request is the destination, so its own release cannot free it while the body
  // still links to it.
  linkBodyThenRelease(false);
  EXPECT_EQ(HTAnchor_count(), 0);
}

TEST_F(AnchorTest, ReleaseOfTheLastHoldDeletesTheAnchor) {
  HTParentAnchor* p = newParent("http://h/x");
  HTAnchor_hold(p);
  // A hold on a child is counted on the parent, so p->holds is 2 here and 1 after the first
  // release.
  HTAnchor_hold(HTAnchor_findChild(p, "frag"));  // a child holds its parent
  HTAnchor_release(p);
  EXPECT_EQ(p->holds, 1);
  EXPECT_EQ(HTAnchor_delete(p), 0);
  HTAnchor* survivor = HTAnchor_findAddress("http://h/other");
  // The count covers parents only: p and survivor give 2, although the child "frag" exists as
  // well.
  EXPECT_EQ(HTAnchor_count(), 2);
  // From here p is dangling, so only survivor may be read.
  HTAnchor_release(p);  // freed here
  EXPECT_EQ(HTAnchor_count(), 1);
  EXPECT_EQ(addressOf(survivor), "http://h/other");
}

TEST_F(AnchorTest, MetadataFromRawHeaders) {
  HTParentAnchor* p = newParent("http://h/x");
  HTAssocList* headers = HTAssocList_new();
  HTAssocList_addObject(headers, "ETag", "\"v1\", W/\"weak\"");
  HTAssocList_addObject(headers, "Last-Modified", "Sun, 06 Nov 1994 08:49:37 GMT");
  HTAssocList_addObject(headers, "Allow", "GET, HEAD, PROPFIND, BREW");
  // The list is handed to the anchor at this point, and the test does not delete it afterwards.
  // The values below are derived from it: the entity tag loses its quotes and comes from the first
  // entry, and the unknown method BREW adds no bit to the set.
  HTAnchor_setHeader(p, headers);
  EXPECT_STREQ(HTAnchor_etag(p), "v1");
  EXPECT_EQ(HTAnchor_lastModified(p), 784111777);
  EXPECT_EQ(HTAnchor_methods(p), HTMethod_bit(METHOD_GET) | HTMethod_bit(METHOD_HEAD) | HTMethod_bit(METHOD_PROPFIND));
  // An explicitly set tag takes precedence over the one in the headers.
  HTAnchor_setEtag(p, "v2");
  EXPECT_STREQ(HTAnchor_etag(p), "v2");
  HTAnchor_setFormat(p, HTAtom_for("text/html"));
  HTAnchor_setLength(p, 42);
  HTAnchor_addFormatParam(p, "charset", "utf-8");
  // Clearing removes more than the header list: tag, length, modification time, format and its
  // parameters all return to their not-known values, including those set by hand just above.
  HTAnchor_clearHeader(p);
  EXPECT_EQ(HTAnchor_header(p), nullptr);
  EXPECT_EQ(HTAnchor_etag(p), nullptr);
  EXPECT_EQ(HTAnchor_length(p), -1);
  EXPECT_EQ(HTAnchor_lastModified(p), -1);
  EXPECT_EQ(HTAnchor_formatParam(p), nullptr);
  EXPECT_STREQ(HTAtom_name(HTAnchor_format(p)), "www/unknown");
}

// Builds a response in which each field checked by the update tests is filled, so the cachable
// state alone decides how much an anchor takes over. The caller owns the result and must pass it
// to HTResponse_delete.
HTResponse* cachableResponse(int state) {
  HTResponse* response = HTResponse_new();
  HTResponse_setCachable(response, state);
  HTResponse_addHeader(response, "ETag", "\"new\"");
  HTResponse_addHeader(response, "Server", "test");
  HTResponse_setLength(response, 10);
  HTResponse_setFormat(response, HTAtom_for("text/plain"));
  HTResponse_addFormatParam(response, "charset", "utf-8");
  HTResponse_addEncoding(response, HTAtom_for("gzip"));
  return response;
}

TEST_F(AnchorTest, UpdateTakesOverWhatACachableResponseSays) {
  HTParentAnchor* p = newParent("http://h/x");
  HTResponse* response = cachableResponse(HT_CACHE_ALL);
  time_t before = time(nullptr);
  EXPECT_EQ(HTAnchor_update(p, response), 1);
  EXPECT_STREQ(HTAnchor_etag(p), "new");
  EXPECT_EQ(HTAnchor_length(p), 10);
  EXPECT_STREQ(HTAtom_name(HTAnchor_format(p)), "text/plain");
  EXPECT_STREQ(HTAssocList_findObject(HTAnchor_formatParam(p), "charset"), "utf-8");
  EXPECT_EQ(HTList_count(HTAnchor_encoding(p)), 1);
  EXPECT_STREQ(HTAssocList_findObject(HTAnchor_header(p), "server"), "test");
  EXPECT_GE(HTAnchor_date(p), before);  // no Date header: the time of the update
  // The next read happens after the response is gone, so what the anchor took over must no longer
  // belong to the response.
  HTResponse_delete(response);          // the anchor's lists stay valid
  EXPECT_STREQ(HTAssocList_findObject(HTAnchor_formatParam(p), "charset"), "utf-8");
}

TEST_F(AnchorTest, UpdateByCachableState) {
  HTParentAnchor* p = newParent("http://h/x");
  // The response says 10, so a length that is still 5 proves the update left it alone.
  HTAnchor_setLength(p, 5);
  HTResponse* tagOnly = cachableResponse(HT_CACHE_ETAG);
  EXPECT_EQ(HTAnchor_update(p, tagOnly), 1);
  EXPECT_STREQ(HTAnchor_etag(p), "new");
  EXPECT_EQ(HTAnchor_length(p), 5);
  // Not modified counts as a successful update, result 1, yet the length in the response is not
  // taken over.
  HTResponse* notModified = cachableResponse(HT_CACHE_NOT_MODIFIED);
  EXPECT_EQ(HTAnchor_update(p, notModified), 1);
  EXPECT_EQ(HTAnchor_length(p), 5);
  HTResponse* never = cachableResponse(HT_NO_CACHE);
  EXPECT_EQ(HTAnchor_update(p, never), 0);
  HTResponse* noStore = cachableResponse(HT_CACHE_ALL);
  // no-store wins over the cachable state: even HT_CACHE_ALL then gives 0.
  HTResponse_addCacheControl(noStore, "no-store", nullptr);
  EXPECT_EQ(HTAnchor_update(p, noStore), 0);
  // A state that takes only the entity tag has nothing to take when the response carries none, so
  // the result is 0.
  HTResponse* untagged = HTResponse_new();
  HTResponse_setCachable(untagged, HT_CACHE_ETAG);
  EXPECT_EQ(HTAnchor_update(p, untagged), 0);
  for (HTResponse* r : {tagOnly, notModified, never, noStore, untagged}) HTResponse_delete(r);
}

TEST_F(AnchorTest, AccessorsAcceptNull) {
  EXPECT_EQ(HTAnchor_address(nullptr), nullptr);
  EXPECT_EQ(HTAnchor_parent(nullptr), nullptr);
  EXPECT_EQ(HTAnchor_mainLink(nullptr), nullptr);
  EXPECT_EQ(HTAnchor_length(nullptr), -1);
  EXPECT_EQ(HTAnchor_lastModified(nullptr), -1);
  EXPECT_EQ(HTAnchor_etag(nullptr), nullptr);
  EXPECT_EQ(HTAnchor_methods(nullptr), 0u);
  EXPECT_EQ(HTAnchor_update(nullptr, nullptr), 0);
  // These four calls have no result to check; the test passes when they return without touching
  // the null pointer.
  HTAnchor_setLength(nullptr, 1);
  HTAnchor_setDocument(nullptr, nullptr);
  HTAnchor_hold(nullptr);
  HTAnchor_release(nullptr);
}

}  // namespace
