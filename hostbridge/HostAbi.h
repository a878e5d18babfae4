/* Procedure types of the host framework's suites: one typedef per procedure
   type, named after it. Shared by the component and the host framework so the
   two sides cannot disagree on a signature. Plain C; handles are opaque. */
#ifndef VEXLINK_HOSTBRIDGE_HOSTABI_H
#define VEXLINK_HOSTBRIDGE_HOSTABI_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Handles of host objects: strings and file specifications, byte buffers
   (multi-strings), parsed URLs, mutexes, error objects, string atoms. */
typedef void* QORHandle;
/* One UTF-16 code unit. */
typedef unsigned short QORUnit16;

/* The host's lookup function: the address of a suite's procedure, or null. */
typedef void* (*QORLookupFunction)(const char* suite, const char* selector, const char* procType);

/* The framework library's own entry points (not looked up). */
unsigned char CommonSymbolsInitialize(QORLookupFunction lookup);
/* The (void) matters in a C header: before C23, empty parentheses would leave the arguments
   unchecked. */
void CommonSymbolsTerminate(void);

/* Suite "QOR" (bootstrap; the procedure type is the selector). */
typedef int32_t (*QORRegisterProcAddress)(const char* suite, const char* selector, const char* procType, void* proc);
/* Nothing is answered, so the caller cannot learn from this call whether the report was taken. */
typedef void (*QORReportError)(QORHandle error);
/* Works on a whole suite: no selector is passed, whereas QORRegisterProcAddress handles one
   procedure at a time. */
typedef int32_t (*QORUnregisterInterface)(const char* suite);
/* Answers the address of the counter, not its value, so a caller can keep the pointer and compare
   later readings with an earlier one. volatile makes each read go to memory, but it gives neither
   atomicity nor ordering between threads. */
typedef volatile int32_t* (*QORGetUnregisterCountAddr)(void);
/* A yes/no answer passed as int32_t, which has the same size in C and C++ on both sides. Test it
   against zero; the type does not promise that yes is 1. */
typedef int32_t (*QORIsMultiThreaded)(void);

/* Suite "ErrorContainerInterface": every host object carries an error number. */
typedef QORHandle (*NewErrorContainerProc)(void);
/* Has the same signature as NewErrorContainerProc, so the compiler accepts one in place of the
   other. The separate name still counts, because the lookup function receives the procedure type
   as text. */
typedef QORHandle (*NewErrorContainerBlankProc)(void);
/* Takes the handle of a string, buffer, URL or other host object. Procedures that answer void,
   such as the string appends, have no result in which to signal a failure, which makes the number
   on the object worth reading after them. */
typedef int32_t (*ErrorContainerGetErrNoProc)(QORHandle object);
typedef void (*ErrorContainerClearErrNoProc)(QORHandle object);
typedef void (*ErrorContainerSetErrNoProc)(QORHandle object, int32_t errNo);
/* Differs from ErrorContainerSetErrNoProc only in what the number means, a code instead of an
   errNo, so mixing up the two compiles without a warning. */
typedef void (*ErrorContainerSetErrNoCErrorProc)(QORHandle object, int32_t code);
/* The setting belongs to the one object whose handle is passed; it is not a global switch. */
typedef void (*ErrorContainerSetCanThrowProc)(QORHandle object, int32_t flag);

/* Suite "GenStringInterface": narrow strings (local code page) and wide
   strings (UTF-16); a file specification is also a wide string. Positions and
   lengths count units of the string's own width. */
typedef size_t (*StringNPosProc)(void);
/* Without a length the text must end in a zero unit, and an embedded zero cuts it short. The SN
   forms below take n instead. */
typedef QORHandle (*NewStringCharSProc)(const char* text);
typedef QORHandle (*NewStringWideSProc)(const QORUnit16* text);
typedef QORHandle (*NewStringCharSNProc)(const char* text, size_t n);
/* n counts UTF-16 units, not bytes: "ab" has n = 2 although it fills 4 bytes. Passing a sizeof
   would make the host read past the text. */
typedef QORHandle (*NewStringWideSNProc)(const QORUnit16* text, size_t n);
/* The width has to be given here because there is no text argument whose type would settle it. */
typedef QORHandle (*NewStringBlankProc)(int32_t wide);
typedef QORHandle (*NewStringCopyProc)(QORHandle other);
/* QORHandle is void*, so the compiler does not stop a buffer or URL handle from being passed here.
   File specifications, buffers and URLs have delete procedures of their own in their suites; pair
   each object with the one that matches how it was created. */
typedef void (*DeleteStringProc)(QORHandle string);
typedef char (*StringAtConstProc)(QORHandle string, size_t i);
/* Answers the address of the unit, so the caller can write through it; StringAtConstProc answers a
   copy of the unit instead. */
typedef char* (*StringAtProc)(QORHandle string, size_t i);
typedef char (*StringOperatorBracketsConstProc)(QORHandle string, size_t i);
typedef char* (*StringOperatorBracketsProc)(QORHandle string, size_t i);
/* i counts UTF-16 units, so a character beyond U+FFFF takes two positions: U+1F600 is 0xD83D at i
   and 0xDE00 at i + 1. */
typedef QORUnit16 (*StringAtConstWProc)(QORHandle string, size_t i);
typedef QORUnit16* (*StringAtWProc)(QORHandle string, size_t i);
typedef QORUnit16 (*StringOperatorBracketsConstWProc)(QORHandle string, size_t i);
typedef QORUnit16* (*StringOperatorBracketsWProc)(QORHandle string, size_t i);
typedef const char* (*StringCStrProc)(QORHandle string);
/* The handle does not show the string's width to the compiler, so the caller must know whether to
   use this or StringCStrProc. */
typedef const QORUnit16* (*StringCStrWProc)(QORHandle string);
/* In units, so for a wide string the size in bytes is twice this, without a terminator. */
typedef size_t (*StringLengthProc)(QORHandle string);
typedef int32_t (*StringEmptyProc)(QORHandle string);
/* The ending of the name follows the argument: RHS takes a string handle, CharS and WideS take
   zero-terminated text of the given width, Char and Wide take a single unit. The assignments and
   searches below follow the same scheme. */
typedef void (*StringOperatorPlusEqualsRHSProc)(QORHandle string, QORHandle other);
typedef void (*StringOperatorPlusEqualsCharSProc)(QORHandle string, const char* text);
typedef void (*StringOperatorPlusEqualsWideSProc)(QORHandle string, const QORUnit16* text);
typedef void (*StringOperatorPlusEqualsCharProc)(QORHandle string, char c);
typedef void (*StringOperatorPlusEqualsWideProc)(QORHandle string, QORUnit16 c);
/* The second number is a count, not an end: position 2 with count 3 means units 2, 3 and 4.
   MultiStringSubsetProc takes two bounds instead. */
typedef QORHandle (*StringSubStrProc)(QORHandle string, size_t position, size_t count);
/* Needed because comparing two QORHandle values with == compares addresses, not the texts behind
   them. */
typedef int32_t (*StringEqualsEqualsProc)(QORHandle string, QORHandle other);
typedef int32_t (*StringNotEqualsProc)(QORHandle string, QORHandle other);
typedef void (*StringOperatorEqualsRHSProc)(QORHandle string, QORHandle other);
typedef void (*StringAssignRHSProc)(QORHandle string, QORHandle other);
typedef void (*StringOperatorEqualsCharSProc)(QORHandle string, const char* text);
typedef void (*StringOperatorEqualsWideSProc)(QORHandle string, const QORUnit16* text);
typedef void (*StringAssignCharSProc)(QORHandle string, const char* text);
typedef void (*StringAssignWideSProc)(QORHandle string, const QORUnit16* text);
typedef void (*StringEraseProc)(QORHandle string, size_t position, size_t count);
/* The result is unsigned, so a test such as < 0 can't detect a missing match. Compare with the
   value that StringNPosProc answers, so that the host's own notion of "not found" is used. */
typedef size_t (*StringFindRHSProc)(QORHandle string, QORHandle other, size_t position);
typedef size_t (*StringRFindRHSProc)(QORHandle string, QORHandle other, size_t position);
typedef size_t (*StringFindFirstOfRHSProc)(QORHandle string, QORHandle other, size_t position);
typedef size_t (*StringFindLastOfRHSProc)(QORHandle string, QORHandle other, size_t position);
typedef size_t (*StringFindFirstNotOfRHSProc)(QORHandle string, QORHandle other, size_t position);
typedef size_t (*StringFindLastNotOfRHSProc)(QORHandle string, QORHandle other, size_t position);
/* position comes before n, and both are size_t, so swapping them compiles. Position 4 with n = 2
   starts at unit 4 of the string and uses the first 2 units of text. */
typedef size_t (*StringFindCharSPNProc)(QORHandle string, const char* text, size_t position, size_t n);
typedef size_t (*StringFindWideSPNProc)(QORHandle string, const QORUnit16* text, size_t position, size_t n);
typedef size_t (*StringFindCharSPProc)(QORHandle string, const char* text, size_t position);
typedef size_t (*StringFindWideSPProc)(QORHandle string, const QORUnit16* text, size_t position);
/* The unit comes first and the position second. Both are integers that convert to each other
   implicitly, so a swapped call compiles too. */
typedef size_t (*StringFindCharProc)(QORHandle string, char c, size_t position);
typedef size_t (*StringFindWideProc)(QORHandle string, QORUnit16 c, size_t position);
typedef size_t (*StringRFindCharSPNProc)(QORHandle string, const char* text, size_t position, size_t n);
typedef size_t (*StringRFindWideSPNProc)(QORHandle string, const QORUnit16* text, size_t position, size_t n);
typedef size_t (*StringRFindCharSPProc)(QORHandle string, const char* text, size_t position);
typedef size_t (*StringRFindWideSPProc)(QORHandle string, const QORUnit16* text, size_t position);
typedef size_t (*StringRFindCharProc)(QORHandle string, char c, size_t position);
typedef size_t (*StringRFindWideProc)(QORHandle string, QORUnit16 c, size_t position);
typedef size_t (*StringFindFirstOfCharSPNProc)(QORHandle string, const char* text, size_t position, size_t n);
typedef size_t (*StringFindFirstOfWideSPNProc)(QORHandle string, const QORUnit16* text, size_t position, size_t n);
typedef size_t (*StringFindFirstOfCharSPProc)(QORHandle string, const char* text, size_t position);
typedef size_t (*StringFindFirstOfWideSPProc)(QORHandle string, const QORUnit16* text, size_t position);
typedef size_t (*StringFindFirstOfCharProc)(QORHandle string, char c, size_t position);
typedef size_t (*StringFindFirstOfWideProc)(QORHandle string, QORUnit16 c, size_t position);
typedef size_t (*StringFindLastOfCharSPNProc)(QORHandle string, const char* text, size_t position, size_t n);
typedef size_t (*StringFindLastOfWideSPNProc)(QORHandle string, const QORUnit16* text, size_t position, size_t n);
typedef size_t (*StringFindLastOfCharSPProc)(QORHandle string, const char* text, size_t position);
typedef size_t (*StringFindLastOfWideSPProc)(QORHandle string, const QORUnit16* text, size_t position);
typedef size_t (*StringFindLastOfCharProc)(QORHandle string, char c, size_t position);
typedef size_t (*StringFindLastOfWideProc)(QORHandle string, QORUnit16 c, size_t position);
typedef size_t (*StringFindFirstNotOfCharSPNProc)(QORHandle string, const char* text, size_t position, size_t n);
typedef size_t (*StringFindFirstNotOfWideSPNProc)(QORHandle string, const QORUnit16* text, size_t position, size_t n);
typedef size_t (*StringFindFirstNotOfCharSPProc)(QORHandle string, const char* text, size_t position);
typedef size_t (*StringFindFirstNotOfWideSPProc)(QORHandle string, const QORUnit16* text, size_t position);
typedef size_t (*StringFindFirstNotOfCharProc)(QORHandle string, char c, size_t position);
typedef size_t (*StringFindFirstNotOfWideProc)(QORHandle string, QORUnit16 c, size_t position);
typedef size_t (*StringFindLastNotOfCharSPNProc)(QORHandle string, const char* text, size_t position, size_t n);
typedef size_t (*StringFindLastNotOfWideSPNProc)(QORHandle string, const QORUnit16* text, size_t position, size_t n);
typedef size_t (*StringFindLastNotOfCharSPProc)(QORHandle string, const char* text, size_t position);
typedef size_t (*StringFindLastNotOfWideSPProc)(QORHandle string, const QORUnit16* text, size_t position);
typedef size_t (*StringFindLastNotOfCharProc)(QORHandle string, char c, size_t position);
typedef size_t (*StringFindLastNotOfWideProc)(QORHandle string, QORUnit16 c, size_t position);
/* The result is a handle, and its bytes are read through StringCStrProc. Narrow strings are
   otherwise in the local code page, and the handle's type does not show the difference, so the
   caller must keep track of which encoding it holds. */
typedef QORHandle (*StringConvertToUTF8Proc)(QORHandle string);
typedef QORHandle (*StringConvertToUTF16Proc)(QORHandle string);
typedef QORHandle (*StringConvertToLocalProc)(QORHandle string);
typedef QORHandle (*StringConvertToURLProc)(QORHandle string);

/* Suite "GenFileSpecPlusInterface". style is 1 for the component's specifications. */
typedef QORHandle (*NewFileSpecPlusProc)(int32_t style);
/* Only this creating form has a flag; the wide counterpart takes just style and path, so the two
   are not interchangeable. */
typedef QORHandle (*NewFileSpecPlusCharSProc)(int32_t style, const char* path, int32_t flag);
typedef QORHandle (*NewFileSpecPlusCharRHSProc)(int32_t style, QORHandle narrowPath);
typedef QORHandle (*NewFileSpecPlusWideSProc)(int32_t style, const QORUnit16* path);
/* Accepts a specification as well as a wide string because a specification is also a wide string.
   A narrow string handle belongs in NewFileSpecPlusCharRHSProc, though the compiler would accept
   it here. */
typedef QORHandle (*NewFileSpecPlusWideRHSProc)(int32_t style, QORHandle widePathOrSpec);
/* The only creating form without a style; the other specification is its sole input. */
typedef QORHandle (*NewFileSpecPlusInternalProc)(QORHandle other);
typedef void (*DeleteFileSpecPlusProc)(QORHandle fileSpec);
typedef int32_t (*FileSpecPlusOperatorEqualsEqualsProc)(QORHandle fileSpec, QORHandle other);
typedef QORHandle (*FileSpecPlusGetFullNameProc)(QORHandle fileSpec);
typedef QORHandle (*FileSpecPlusGetFullNameFileSpecProc)(QORHandle fileSpec);
typedef QORHandle (*FileSpecPlusGetHFSPathProc)(QORHandle fileSpec);
typedef QORHandle (*FileSpecPlusGetUrlProc)(QORHandle fileSpec);
typedef int32_t (*FileSpecPlusIsNullProc)(QORHandle fileSpec);
/* path is a string handle, not a pointer to characters. A plain char* would convert to QORHandle
   silently, so text must first be made into a string object. */
typedef void (*FileSpecPlusSetFullNameProc)(QORHandle fileSpec, QORHandle path);
/* Asking the specification for its delimiter keeps path code from hard-coding one. The answer is a
   single UTF-16 unit; the next type gives it as a char. */
typedef QORUnit16 (*FileSpecPlusGetDelimiterWideProc)(QORHandle fileSpec);
typedef char (*FileSpecPlusGetDelimiterCharProc)(QORHandle fileSpec);

/* Suite "ParsedUrlInterface". The texts stay valid while the URL lives unchanged. */
typedef QORHandle (*NewParsedUrlProc)(void);
typedef QORHandle (*NewParsedUrlCharSProc)(const char* url);
typedef void (*DeleteParsedUrlProc)(QORHandle url);
/* Assigning changes url, so text pointers obtained from it earlier must not be used afterwards.
   The same holds for ParsedUrlInitProc. */
typedef void (*ParsedUrlOperatorEqualsProc)(QORHandle url, QORHandle other);
typedef int32_t (*ParsedUrlInitProc)(QORHandle url, const char* text);
/* The name must stay spelled exactly like this on both sides, since procedure types are passed to
   the lookup as text. */
typedef int32_t (*ParsedUrlnitializedProc)(QORHandle url);
/* The text is borrowed from the URL, here and in the other text procedures below; copy it if it
   has to outlive the URL or a change to it. */
typedef const char* (*ParsedUrlWholeURLProc)(QORHandle url);
typedef const char* (*ParsedUrlUserProc)(QORHandle url);
typedef const char* (*ParsedUrlPasswordProc)(QORHandle url);
typedef const char* (*ParsedUrlProtocolProc)(QORHandle url);
typedef const char* (*ParsedUrlHostProc)(QORHandle url);
typedef const char* (*ParsedUrlPortStrProc)(QORHandle url);
/* The port as a number, 8080 where ParsedUrlPortStrProc gives "8080". */
typedef int32_t (*ParsedUrlPortProc)(QORHandle url);
typedef const char* (*ParsedUrlPathProc)(QORHandle url);

/* Suite "MultiStringInterface": byte buffers made of a list of blocks. */
typedef void (*QORBlockDeleter)(void* bytes);
typedef QORHandle (*NewMultiStringProc)(size_t minimumBlockSize);
typedef QORHandle (*NewMultiStringCopyProc)(QORHandle other);
typedef QORHandle (*NewMultiStringBufferProc)(const void* data, size_t length, size_t minimumBlockSize);
typedef void (*DeleteMultiStringProc)(QORHandle buffer);
typedef void (*MultiStringOperatorEqualsProc)(QORHandle buffer, QORHandle other);
typedef void (*MultiStringOperatorPlusEqualsProc)(QORHandle buffer, QORHandle other);
typedef void (*MultiStringOperatorEqualsCharSProc)(QORHandle buffer, const char* text);
typedef void (*MultiStringOperatorPlusEqualsCharSProc)(QORHandle buffer, const char* text);
typedef void (*MultiStringAppendProc)(QORHandle buffer, QORHandle other);
typedef void (*MultiStringAppendCopyOfCharSProc)(QORHandle buffer, const char* text);
typedef void (*MultiStringAppendAndTakeCharSProc)(QORHandle buffer, char* text);
typedef void (*MultiStringAppendRefCharSProc)(QORHandle buffer, const char* text);
typedef void (*MultiStringAppendCopyOfBufferProc)(QORHandle buffer, const void* bytes, size_t length);
typedef void (*MultiStringAppendAndTakeBufferProc)(QORHandle buffer, void* bytes, size_t length,
                                                   QORBlockDeleter deleter);
typedef void (*MultiStringAppendRefBufferProc)(QORHandle buffer, const void* bytes, size_t length);
typedef size_t (*MultiStringLengthProc)(QORHandle buffer);
typedef const char* (*MultiStringPeekProc)(QORHandle buffer);
typedef size_t (*MultiStringTopLengthProc)(QORHandle buffer);
typedef void (*MultiStringPopProc)(QORHandle buffer);
typedef void (*MultiStringCompactProc)(QORHandle buffer);
typedef void (*MultiStringClearProc)(QORHandle buffer);
typedef int32_t (*MultiStringEmptyProc)(QORHandle buffer);
typedef size_t (*MultiStringSubsetProc)(QORHandle buffer, size_t from, size_t to, void* out);
typedef void (*MultiStringSetMinimumCopiedBlockSizeProc)(QORHandle buffer, size_t n);
typedef void (*MultiStringOperatorStreamOutProc)(QORHandle buffer, void* ostream);

/* Suite "MutexInterface": re-entrant mutexes. */
typedef QORHandle (*NewMutexProc)(int32_t initiallyOwned);
typedef void (*DeleteMutexProc)(QORHandle mutex);
/* The timeout is in milliseconds, so 1500 waits up to a second and a half. As the mutex is
   re-entrant, the owning thread can wait on it again without blocking itself. */
typedef int32_t (*MutexWaitProc)(QORHandle mutex, int32_t timeoutMs);
/* Undoes one successful wait: a thread that acquired the mutex twice must release it twice before
   another thread can get it. */
typedef int32_t (*MutexReleaseProc)(QORHandle mutex);
/* intptr_t can hold a pointer-sized value; storing the answer in an int could cut it off on 64-bit
   systems. */
typedef intptr_t (*MutexCastToIntProc)(QORHandle mutex);

/* Suite "QORCacheInterface". Only the purge-client procedures have a
   signature the component relies on; the others take and answer nothing
   defined here. */
typedef void (*QORPurgeCallback)(void);
/* The void* (void) shape here is only a placeholder. Before calling such a procedure, give its
   type the real signature, since calling through a mismatched function type is undefined
   behaviour. */
typedef void* (*QORCacheNewCacheIDProc)(void);
typedef void* (*QORCacheAddRefProc)(void);
typedef void* (*QORCacheReleaseProc)(void);
typedef void* (*QORCacheAttachProcV2)(void);
typedef void* (*QORCacheAddProc)(void);
typedef void* (*QORCacheMarkNoPurgeProc)(void);
typedef void* (*QORCacheMarkPurgeProc)(void);
typedef void* (*QORCacheGetCacheTimeProc)(void);
typedef void* (*QORCurrentCacheSizeProc)(void);
typedef void* (*QORCacheNewCachePurgeProc)(void);
typedef void* (*QORCachePurgeNextBlockProc)(void);
typedef void* (*QORCacheDeleteCachePurgeProc)(void);
typedef void* (*QORCachePurgeAllStaticCachesProc)(void);
/* The callback receives no arguments, so a client has to reach what it wants to purge through
   global or static state. */
typedef void (*QORCacheAddRemoveClientPurgeProcV2)(QORPurgeCallback purge, void* zero);
typedef void* (*QORCacheNewCacheSetProc)(void);
typedef void* (*QORCacheAddRefCacheSetProc)(void);
typedef void* (*QORCacheDeleteCacheSetProc)(void);
typedef void* (*QORCacheSearchForIDProc)(void);

/* Suite "QORContainerInterface". Only GetMethod and GetOffsetToPrimaryInstance
   have a signature the component relies on. */
typedef void* (*QORNewFullContainerV4Proc)(void);
typedef void* (*QORNewContainerV2Proc)(void);
typedef void* (*QORCloneContainerProc)(void);
typedef void* (*QORAddRefContainerV2Proc)(void);
typedef void* (*QORReleaseContainerProc)(void);
typedef void* (*QORDecrementWithoutDeleteProc)(void);
typedef void* (*QORDeleteUnownedContainerProc)(void);
typedef void* (*QORRegisterInterfaceV2Proc)(void);
typedef void* (*QORRegisterInstanceV2Proc)(void);
/* *method := the instance's procedure (or null); answers null or an error handle. */
typedef QORHandle (*QORGetMethodV3Proc)(void** method, void* instance, QORHandle selectorAtom, QORHandle procTypeAtom,
                                        int32_t optional);
typedef void* (*QORGetParentMethodV2Proc)(void);
typedef void* (*QORGetInstanceProc)(void);
typedef void* (*QORNGetInstanceProc)(void);
typedef void* (*QORGetSignatureProc)(void);
typedef void* (*QORGetRefCountAddrProc)(void);
typedef int32_t (*QORGetOffsetToPrimaryInstProc)(void);

/* Suite "QORMemoryInterface". */
typedef void* (*QORMemAllocProc)(size_t size);
/* The block may move, so continue with the returned address and drop the old one. */
typedef void* (*QORMemReallocProc)(void* block, size_t size);
/* Blocks from this suite go back through here and not through the C library's free, which may
   manage a different heap. */
typedef void (*QORMemFreeProc)(void* block);
typedef size_t (*QORMemGetBlockSizeProc)(void* block);

/* Suite "QORStringInterface": interned, reference-counted string atoms. */
typedef QORHandle (*QORNewStringAtomProc)(const char* text);
/* Gives up one reference. Because atoms are interned, equal texts share one atom, and other
   holders may still be using it. */
typedef void (*QORDeleteStringAtomProc)(QORHandle atom);
/* The text belongs to the atom, so copy it before giving up the last reference you hold. */
typedef const char* (*QORGetCStringProc)(QORHandle atom);
/* Each added reference needs its own QORDeleteStringAtomProc call to balance it. */
typedef void (*QORAddRefStringAtomProc)(QORHandle atom);

/* Suite "QORErrorInterface": reference-counted error objects. The message and
   component atoms carry a reference for the caller. */
typedef QORHandle (*QORNewErrorProc)(const char* message, const char* component, int32_t id, void* a, void* b);
typedef QORHandle (*QORGetCoreErrorProc)(int32_t index);
typedef void (*QORErrorAddRefProcV2)(QORHandle error);
typedef void (*QORErrorReleaseProc)(QORHandle error);
/* Answers an atom, not text: read it with QORGetCStringProc, then return the caller's reference
   with QORDeleteStringAtomProc, or the atom leaks. Releasing the error object does not do this for
   the caller. */
typedef QORHandle (*QORErrorGetMessageProc)(QORHandle error);
typedef QORHandle (*QORErrorGetComponentProc)(QORHandle error);
typedef int32_t (*QORErrorGetIDProc)(QORHandle error);
typedef void* (*QORGetErrorInfoProc)(QORHandle error);

#ifdef __cplusplus
}
#endif

#endif
