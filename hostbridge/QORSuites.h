// The fixed tables of the host suites the component resolves: per suite its
// name and the (selector, procedure type) pairs in slot order. A suite counts
// as resolved only when the host answers every one of its procedures.
#pragma once

#include <cstddef>
#include <stdexcept>

// Names the host procedures as constant text tables and finds a row by its selector while
// compiling. Each table belongs to one suite, and a row's index is its slot, so qorSlot turns a
// selector into an index that fits any array filled in the same row order. Inserting, removing or
// moving a row therefore shifts the slots after it. The bootstrap table is the exception: its rows
// are single texts, used by position. Everything is constexpr, so including the header costs no
// run-time initialisation.
struct QORProcName {
  // The text qorSlot searches by. It is unique within a table but not across suites: "AddRef" is
  // slot 1 in the cache table, 3 in the container and string tables and 2 in the error table, so
  // it identifies a procedure only together with its suite.
  const char* selector;
  // Cannot be derived from the selector in general, nor used to find a slot: some carry a version
  // such as V2, and two cache rows share one procedure type.
  const char* procType;
};

// Does the work of strcmp in a form that is allowed in constant expressions, which qorSlot needs.
// The comparison is exact, letter case included, and neither pointer may be null.
constexpr bool qorTextEqual(const char* a, const char* b) {
  // Testing only a for its end is enough. If b ends first, its NUL differs from a's character and
  // the second condition stops the loop before either pointer passes its terminator.
  while (*a != '\0' && *a == *b) {
    ++a;
    ++b;
  }
  // Equal only if both texts ended together. "Add" against "AddRef" stops after three characters
  // with NUL against 'R' and gives false, so a mere prefix is no match.
  return *a == *b;
}

// Slot of selector in a suite table, computed at compile time: an unknown
// selector does not compile (the throw is not a constant expression).
template <std::size_t N>
constexpr std::size_t qorSlot(const QORProcName (&table)[N], const char* selector) {
  for (std::size_t i = 0; i < N; ++i) {
    if (qorTextEqual(table[i].selector, selector)) return i;
  }
  throw std::logic_error("unknown selector");
}

// The five bootstrap procedures of suite "QOR" (selector = procedure type), in
// the order they are looked up.
inline constexpr const char* kQORBootstrapSuite = "QOR";
inline constexpr const char* kQORBootstrapProcs[] = {
    "QORRegisterProcAddress",    "QORReportError",     "QORUnregisterInterface",
    "QORGetUnregisterCountAddr", "QORIsMultiThreaded",
};

// "ErrorContainerInterface", 7 procedures in slot order.
inline constexpr QORProcName kErrorContainerProcs[] = {
    {"NewErrorContainer", "NewErrorContainerProc"},
    {"NewErrorContainerBlank", "NewErrorContainerBlankProc"},
    {"ErrorContainerGetErrNo", "ErrorContainerGetErrNoProc"},
    {"ErrorContainerClearErrNo", "ErrorContainerClearErrNoProc"},
    {"ErrorContainerSetErrNo", "ErrorContainerSetErrNoProc"},
    {"ErrorContainerSetErrNoCError", "ErrorContainerSetErrNoCErrorProc"},
    {"ErrorContainerSetCanThrow", "ErrorContainerSetCanThrowProc"},
};
// Total bytes over bytes per row gives the row count, so a dropped or added row stops the build.
// Order and spelling are outside this check: two swapped rows would still count 7 while their
// slots changed places.
static_assert(sizeof(kErrorContainerProcs) / sizeof(QORProcName) == 7);

// "GenStringInterface", 81 procedures in slot order.
inline constexpr QORProcName kGenStringProcs[] = {
    {"StringNPos", "StringNPosProc"},
    {"NewStringCharS", "NewStringCharSProc"},
    {"NewStringWideS", "NewStringWideSProc"},
    {"NewStringCharSN", "NewStringCharSNProc"},
    {"NewStringWideSN", "NewStringWideSNProc"},
    {"NewStringBlank", "NewStringBlankProc"},
    {"NewStringCopy", "NewStringCopyProc"},
    {"DeleteString", "DeleteStringProc"},
    {"StringAtConst", "StringAtConstProc"},
    {"StringAt", "StringAtProc"},
    {"StringOperatorBracketsConst", "StringOperatorBracketsConstProc"},
    {"StringOperatorBrackets", "StringOperatorBracketsProc"},
    {"StringAtConstW", "StringAtConstWProc"},
    {"StringAtW", "StringAtWProc"},
    {"StringOperatorBracketsConstW", "StringOperatorBracketsConstWProc"},
    {"StringOperatorBracketsW", "StringOperatorBracketsWProc"},
    {"StringCStr", "StringCStrProc"},
    {"StringCStrW", "StringCStrWProc"},
    {"StringLength", "StringLengthProc"},
    {"StringEmpty", "StringEmptyProc"},
    {"StringOperatorPlusEqualsRHS", "StringOperatorPlusEqualsRHSProc"},
    {"StringOperatorPlusEqualsCharS", "StringOperatorPlusEqualsCharSProc"},
    {"StringOperatorPlusEqualsWideS", "StringOperatorPlusEqualsWideSProc"},
    {"StringOperatorPlusEqualsChar", "StringOperatorPlusEqualsCharProc"},
    {"StringOperatorPlusEqualsWide", "StringOperatorPlusEqualsWideProc"},
    {"StringSubStr", "StringSubStrProc"},
    {"StringEqualsEquals", "StringEqualsEqualsProc"},
    {"StringNotEquals", "StringNotEqualsProc"},
    {"StringOperatorEqualsRHS", "StringOperatorEqualsRHSProc"},
    {"StringAssignRHS", "StringAssignRHSProc"},
    {"StringOperatorEqualsCharS", "StringOperatorEqualsCharSProc"},
    {"StringOperatorEqualsWideS", "StringOperatorEqualsWideSProc"},
    {"StringAssignCharS", "StringAssignCharSProc"},
    {"StringAssignWideS", "StringAssignWideSProc"},
    {"StringErase", "StringEraseProc"},
    {"StringFindRHS", "StringFindRHSProc"},
    {"StringRFindRHS", "StringRFindRHSProc"},
    {"StringFindFirstOfRHS", "StringFindFirstOfRHSProc"},
    {"StringFindLastOfRHS", "StringFindLastOfRHSProc"},
    {"StringFindFirstNotOfRHS", "StringFindFirstNotOfRHSProc"},
    {"StringFindLastNotOfRHS", "StringFindLastNotOfRHSProc"},
    {"StringFindCharSPN", "StringFindCharSPNProc"},
    {"StringFindWideSPN", "StringFindWideSPNProc"},
    {"StringFindCharSP", "StringFindCharSPProc"},
    {"StringFindWideSP", "StringFindWideSPProc"},
    {"StringFindChar", "StringFindCharProc"},
    {"StringFindWide", "StringFindWideProc"},
    {"StringRFindCharSPN", "StringRFindCharSPNProc"},
    {"StringRFindWideSPN", "StringRFindWideSPNProc"},
    {"StringRFindCharSP", "StringRFindCharSPProc"},
    {"StringRFindWideSP", "StringRFindWideSPProc"},
    {"StringRFindChar", "StringRFindCharProc"},
    {"StringRFindWide", "StringRFindWideProc"},
    {"StringFindFirstOfCharSPN", "StringFindFirstOfCharSPNProc"},
    {"StringFindFirstOfWideSPN", "StringFindFirstOfWideSPNProc"},
    {"StringFindFirstOfCharSP", "StringFindFirstOfCharSPProc"},
    {"StringFindFirstOfWideSP", "StringFindFirstOfWideSPProc"},
    {"StringFindFirstOfChar", "StringFindFirstOfCharProc"},
    {"StringFindFirstOfWide", "StringFindFirstOfWideProc"},
    {"StringFindLastOfCharSPN", "StringFindLastOfCharSPNProc"},
    {"StringFindLastOfWideSPN", "StringFindLastOfWideSPNProc"},
    {"StringFindLastOfCharSP", "StringFindLastOfCharSPProc"},
    {"StringFindLastOfWideSP", "StringFindLastOfWideSPProc"},
    {"StringFindLastOfChar", "StringFindLastOfCharProc"},
    {"StringFindLastOfWide", "StringFindLastOfWideProc"},
    {"StringFindFirstNotOfCharSPN", "StringFindFirstNotOfCharSPNProc"},
    {"StringFindFirstNotOfWideSPN", "StringFindFirstNotOfWideSPNProc"},
    {"StringFindFirstNotOfCharSP", "StringFindFirstNotOfCharSPProc"},
    {"StringFindFirstNotOfWideSP", "StringFindFirstNotOfWideSPProc"},
    {"StringFindFirstNotOfChar", "StringFindFirstNotOfCharProc"},
    {"StringFindFirstNotOfWide", "StringFindFirstNotOfWideProc"},
    {"StringFindLastNotOfCharSPN", "StringFindLastNotOfCharSPNProc"},
    {"StringFindLastNotOfWideSPN", "StringFindLastNotOfWideSPNProc"},
    {"StringFindLastNotOfCharSP", "StringFindLastNotOfCharSPProc"},
    {"StringFindLastNotOfWideSP", "StringFindLastNotOfWideSPProc"},
    {"StringFindLastNotOfChar", "StringFindLastNotOfCharProc"},
    {"StringFindLastNotOfWide", "StringFindLastNotOfWideProc"},
    {"StringConvertToUTF8", "StringConvertToUTF8Proc"},
    {"StringConvertToUTF16", "StringConvertToUTF16Proc"},
    {"StringConvertToLocal", "StringConvertToLocalProc"},
    {"StringConvertToURL", "StringConvertToURLProc"},
};
// Slots run from 0 (StringNPos) to 80 (StringConvertToURL). Many selectors begin with another one:
// a search for "StringAt" passes slot 8, "StringAtConst", because the text goes on there, and
// returns 9.
static_assert(sizeof(kGenStringProcs) / sizeof(QORProcName) == 81);

// "GenFileSpecPlusInterface", 16 procedures in slot order.
inline constexpr QORProcName kGenFileSpecPlusProcs[] = {
    {"NewFileSpecPlus", "NewFileSpecPlusProc"},
    {"NewFileSpecPlusCharS", "NewFileSpecPlusCharSProc"},
    {"NewFileSpecPlusCharRHS", "NewFileSpecPlusCharRHSProc"},
    {"NewFileSpecPlusWideS", "NewFileSpecPlusWideSProc"},
    {"NewFileSpecPlusWideRHS", "NewFileSpecPlusWideRHSProc"},
    {"NewFileSpecPlusInternal", "NewFileSpecPlusInternalProc"},
    {"DeleteFileSpecPlus", "DeleteFileSpecPlusProc"},
    {"FileSpecPlusOperatorEqualsEquals", "FileSpecPlusOperatorEqualsEqualsProc"},
    {"FileSpecPlusGetFullName", "FileSpecPlusGetFullNameProc"},
    {"FileSpecPlusGetFullNameFileSpec", "FileSpecPlusGetFullNameFileSpecProc"},
    {"FileSpecPlusGetHFSPath", "FileSpecPlusGetHFSPathProc"},
    {"FileSpecPlusGetUrl", "FileSpecPlusGetUrlProc"},
    {"FileSpecPlusIsNull", "FileSpecPlusIsNullProc"},
    {"FileSpecPlusSetFullName", "FileSpecPlusSetFullNameProc"},
    {"FileSpecPlusGetDelimiterWide", "FileSpecPlusGetDelimiterWideProc"},
    {"FileSpecPlusGetDelimiterChar", "FileSpecPlusGetDelimiterCharProc"},
};
// Slots 8 and 9 share the beginning "FileSpecPlusGetFullName". A search for the longer selector
// rejects slot 8, where the table text ends first, and returns 9.
static_assert(sizeof(kGenFileSpecPlusProcs) / sizeof(QORProcName) == 16);

// "ParsedUrlInterface", 14 procedures in slot order.
inline constexpr QORProcName kParsedUrlProcs[] = {
    {"NewParsedUrl", "NewParsedUrlProc"},           {"NewParsedUrlCharS", "NewParsedUrlCharSProc"},
    {"DeleteParsedUrl", "DeleteParsedUrlProc"},     {"ParsedUrlOperatorEquals", "ParsedUrlOperatorEqualsProc"},
    {"ParsedUrlInit", "ParsedUrlInitProc"},         {"ParsedUrlnitialized", "ParsedUrlnitializedProc"},
    {"ParsedUrlWholeURL", "ParsedUrlWholeURLProc"}, {"ParsedUrlUser", "ParsedUrlUserProc"},
    {"ParsedUrlPassword", "ParsedUrlPasswordProc"}, {"ParsedUrlProtocol", "ParsedUrlProtocolProc"},
    {"ParsedUrlHost", "ParsedUrlHostProc"},         {"ParsedUrlPortStr", "ParsedUrlPortStrProc"},
    {"ParsedUrlPort", "ParsedUrlPortProc"},         {"ParsedUrlPath", "ParsedUrlPathProc"},
};
// Selectors are matched as spelled, so callers must write "ParsedUrlnitialized" exactly as in the
// table to get slot 5. "ParsedUrlPort" is slot 12, after the longer "ParsedUrlPortStr" at 11.
static_assert(sizeof(kParsedUrlProcs) / sizeof(QORProcName) == 14);

// "MultiStringInterface", 25 procedures in slot order.
inline constexpr QORProcName kMultiStringProcs[] = {
    {"NewMultiString", "NewMultiStringProc"},
    {"NewMultiStringCopy", "NewMultiStringCopyProc"},
    {"NewMultiStringBuffer", "NewMultiStringBufferProc"},
    {"DeleteMultiString", "DeleteMultiStringProc"},
    {"MultiStringOperatorEquals", "MultiStringOperatorEqualsProc"},
    {"MultiStringOperatorPlusEquals", "MultiStringOperatorPlusEqualsProc"},
    {"MultiStringOperatorEqualsCharS", "MultiStringOperatorEqualsCharSProc"},
    {"MultiStringOperatorPlusEqualsCharS", "MultiStringOperatorPlusEqualsCharSProc"},
    {"MultiStringAppend", "MultiStringAppendProc"},
    {"MultiStringAppendCopyOfCharS", "MultiStringAppendCopyOfCharSProc"},
    {"MultiStringAppendAndTakeCharS", "MultiStringAppendAndTakeCharSProc"},
    {"MultiStringAppendRefCharS", "MultiStringAppendRefCharSProc"},
    {"MultiStringAppendCopyOfBuffer", "MultiStringAppendCopyOfBufferProc"},
    {"MultiStringAppendAndTakeBuffer", "MultiStringAppendAndTakeBufferProc"},
    {"MultiStringAppendRefBuffer", "MultiStringAppendRefBufferProc"},
    {"MultiStringLength", "MultiStringLengthProc"},
    {"MultiStringPeek", "MultiStringPeekProc"},
    {"MultiStringTopLength", "MultiStringTopLengthProc"},
    {"MultiStringPop", "MultiStringPopProc"},
    {"MultiStringCompact", "MultiStringCompactProc"},
    {"MultiStringClear", "MultiStringClearProc"},
    {"MultiStringEmpty", "MultiStringEmptyProc"},
    {"MultiStringSubset", "MultiStringSubsetProc"},
    {"MultiStringSetMinimumCopiedBlockSize", "MultiStringSetMinimumCopiedBlockSizeProc"},
    {"MultiStringOperatorStreamOut", "MultiStringOperatorStreamOutProc"},
};
// The copy, take and ref rows come once for CharS (slots 9 to 11) and once for Buffer (slots 12 to
// 14), in the same order. Keep both groups aligned when editing, since only the count is checked
// here.
static_assert(sizeof(kMultiStringProcs) / sizeof(QORProcName) == 25);

// "MutexInterface", 5 procedures in slot order.
inline constexpr QORProcName kMutexProcs[] = {
    {"NewMutex", "NewMutexProc"},         {"DeleteMutex", "DeleteMutexProc"},       {"MutexWait", "MutexWaitProc"},
    {"MutexRelease", "MutexReleaseProc"}, {"MutexCastToInt", "MutexCastToIntProc"},
};
// Slots 0 to 4. A sixth row must come with a new number here, and at the end of the table it
// leaves the existing slots as they are.
static_assert(sizeof(kMutexProcs) / sizeof(QORProcName) == 5);

// "QORCacheInterface", 19 procedures in slot order.
inline constexpr QORProcName kQORCacheProcs[] = {
    {"NewCacheID", "QORCacheNewCacheIDProc"},
    {"AddRef", "QORCacheAddRefProc"},
    {"Release", "QORCacheReleaseProc"},
    {"Attach", "QORCacheAttachProcV2"},
    {"Add", "QORCacheAddProc"},
    {"MarkNoPurge", "QORCacheMarkNoPurgeProc"},
    {"MarkPurge", "QORCacheMarkPurgeProc"},
    {"GetCacheTime", "QORCacheGetCacheTimeProc"},
    {"CurrentCacheSize", "QORCurrentCacheSizeProc"},
    {"NewCachePurge", "QORCacheNewCachePurgeProc"},
    {"PurgeNextBlock", "QORCachePurgeNextBlockProc"},
    {"DeleteCachePurge", "QORCacheDeleteCachePurgeProc"},
    {"PurgeAllStaticCaches", "QORCachePurgeAllStaticCachesProc"},
    {"AddClientPurge", "QORCacheAddRemoveClientPurgeProcV2"},
    {"RemoveClientPurge", "QORCacheAddRemoveClientPurgeProcV2"},
    {"NewCacheSet", "QORCacheNewCacheSetProc"},
    {"AddRefCacheSet", "QORCacheAddRefCacheSetProc"},
    {"DeleteCacheSet", "QORCacheDeleteCacheSetProc"},
    {"SearchForID", "QORCacheSearchForIDProc"},
};
// AddClientPurge (13) and RemoveClientPurge (14) have the same procedure type and differ only in
// selector, so the two rows must stay separate although their second column repeats.
static_assert(sizeof(kQORCacheProcs) / sizeof(QORProcName) == 19);

// "QORContainerInterface", 16 procedures in slot order.
inline constexpr QORProcName kQORContainerProcs[] = {
    {"NewFullContainer", "QORNewFullContainerV4Proc"},
    {"NewContainer", "QORNewContainerV2Proc"},
    {"CloneContainer", "QORCloneContainerProc"},
    {"AddRef", "QORAddRefContainerV2Proc"},
    {"Release", "QORReleaseContainerProc"},
    {"DecrementWithoutDelete", "QORDecrementWithoutDeleteProc"},
    {"DeleteUnownedContainer", "QORDeleteUnownedContainerProc"},
    {"RegisterInterface", "QORRegisterInterfaceV2Proc"},
    {"RegisterInstance", "QORRegisterInstanceV2Proc"},
    {"GetMethod", "QORGetMethodV3Proc"},
    {"GetParentMethod", "QORGetParentMethodV2Proc"},
    {"GetInstance", "QORGetInstanceProc"},
    {"NGetInstance", "QORNGetInstanceProc"},
    {"GetSignature", "QORGetSignatureProc"},
    {"DebugGetRefCountAddr", "QORGetRefCountAddrProc"},
    {"GetOffsetToPrimaryInstance", "QORGetOffsetToPrimaryInstProc"},
};
// The versions belong to single rows, not to the suite: NewFullContainer is V4, GetMethod V3 and
// AddRef V2, while Release has none. Changing one row's version says nothing about its neighbours.
static_assert(sizeof(kQORContainerProcs) / sizeof(QORProcName) == 16);

// "QORMemoryInterface", 4 procedures in slot order.
inline constexpr QORProcName kQORMemoryProcs[] = {
    {"Alloc", "QORMemAllocProc"},
    {"Realloc", "QORMemReallocProc"},
    {"Free", "QORMemFreeProc"},
    {"GetBlockSize", "QORMemGetBlockSizeProc"},
};
// Here the selectors are short and the types carry the QORMem prefix, so both columns have to be
// written out; neither follows from adding "Proc" to the other.
static_assert(sizeof(kQORMemoryProcs) / sizeof(QORProcName) == 4);

// "QORStringInterface", 4 procedures in slot order.
inline constexpr QORProcName kQORStringProcs[] = {
    {"NewStringAtom", "QORNewStringAtomProc"},
    {"DeleteStringAtom", "QORDeleteStringAtomProc"},
    {"GetCString", "QORGetCStringProc"},
    {"AddRef", "QORAddRefStringAtomProc"},
};
// AddRef comes last, at slot 3, not beside DeleteStringAtom at slot 1 as the AddRef and Release
// rows of other suites are.
static_assert(sizeof(kQORStringProcs) / sizeof(QORProcName) == 4);

// "QORErrorInterface", 8 procedures in slot order.
inline constexpr QORProcName kQORErrorProcs[] = {
    {"NewError", "QORNewErrorProc"},
    {"GetCoreError", "QORGetCoreErrorProc"},
    {"AddRef", "QORErrorAddRefProcV2"},
    {"Release", "QORErrorReleaseProc"},
    {"GetErrorMessage", "QORErrorGetMessageProc"},
    {"GetComponent", "QORErrorGetComponentProc"},
    {"GetID", "QORErrorGetIDProc"},
    {"GetErrorInfo", "QORGetErrorInfoProc"},
};
// The word order can differ between the columns: selector GetErrorMessage goes with
// QORErrorGetMessageProc, but GetErrorInfo with QORGetErrorInfoProc. Copy the type from the row
// instead of forming it by pattern.
static_assert(sizeof(kQORErrorProcs) / sizeof(QORProcName) == 8);
