// The stand-in's "GenFileSpecPlusInterface": a file specification is a wide
// host string holding a POSIX path in UTF-16; its native (HFS) path is the
// UTF-8 form and its delimiter is '/'.
#include "hostframework/Internal.h"

namespace standin {

namespace {

// Backs the file specification suite with functions that take an opaque handle, have fileSpec
// confirm that it is a live file specification, and then work on the UTF-16 units of the object
// behind it. Constructors turn narrow, wide or string-object input into those units. The path
// getters build new objects from them, so a later change to the source does not reach a result.
// The functions are private to this source and become reachable through the table that
// addFileSpecProcs fills.
constexpr const char* kSuite = "GenFileSpecPlusInterface";

// Refuses a plain wide string, although it stores its text the same way, because Kind::FileSpec is
// the sole kind in the list.
StringObject* fileSpec(QORHandle h, const char* procedure) { return as<StringObject>(h, procedure, {Kind::FileSpec}); }

QORHandle newFileSpecPlus(int32_t) { return newFileSpec(U16String()); }
QORHandle newCharS(int32_t, const char* path, int32_t) {
  return newFileSpec(utf16FromUtf8(path != nullptr ? path : ""));
}
QORHandle newCharRHS(int32_t, QORHandle path) {
  return newFileSpec(anyString(path, "NewFileSpecPlusCharRHS")->utf16());
}
QORHandle newWideS(int32_t, const QORUnit16* path) { return newFileSpec(u16FromC(path)); }
QORHandle newWideRHS(int32_t, QORHandle path) {
  return newFileSpec(anyString(path, "NewFileSpecPlusWideRHS")->utf16());
}
QORHandle newInternal(QORHandle other) {
  if (other == nullptr) return newFileSpec(U16String());
  return newFileSpec(fileSpec(other, "NewFileSpecPlusInternal")->units);
}
void deleteFileSpecPlus(QORHandle h) {
  if (h == nullptr) return;
  destroy(fileSpec(h, "DeleteFileSpecPlus"));
}
int32_t equalsEquals(QORHandle a, QORHandle b) {
  return fileSpec(a, "FileSpecPlusOperatorEqualsEquals")->units ==
         fileSpec(b, "FileSpecPlusOperatorEqualsEquals")->units;
}
QORHandle getFullName(QORHandle h) { return newWideString(fileSpec(h, "FileSpecPlusGetFullName")->units); }
QORHandle getFullNameFileSpec(QORHandle h) {
  return newFileSpec(fileSpec(h, "FileSpecPlusGetFullNameFileSpec")->units);
}
QORHandle getHFSPath(QORHandle h) {
  return newNarrowString(utf8FromUtf16(fileSpec(h, "FileSpecPlusGetHFSPath")->units));
}
QORHandle getUrl(QORHandle h) {
  return newNarrowString("file://" + percentEncode(utf8FromUtf16(fileSpec(h, "FileSpecPlusGetUrl")->units)));
}
int32_t isNull(QORHandle h) { return fileSpec(h, "FileSpecPlusIsNull")->units.empty() ? 1 : 0; }
void setFullName(QORHandle h, QORHandle path) {
  fileSpec(h, "FileSpecPlusSetFullName")->setUtf16(anyString(path, "FileSpecPlusSetFullName")->utf16());
}
QORUnit16 delimiterWide(QORHandle h) {
  fileSpec(h, "FileSpecPlusGetDelimiterWide");
  return '/';
}
char delimiterChar(QORHandle h) {
  fileSpec(h, "FileSpecPlusGetDelimiterChar");
  return '/';
}

}  // namespace

void addFileSpecProcs(Table& t) {
  STANDIN_ENTRY(t, kSuite, "NewFileSpecPlus", NewFileSpecPlusProc, &newFileSpecPlus);
  STANDIN_ENTRY(t, kSuite, "NewFileSpecPlusCharS", NewFileSpecPlusCharSProc, &newCharS);
  STANDIN_ENTRY(t, kSuite, "NewFileSpecPlusCharRHS", NewFileSpecPlusCharRHSProc, &newCharRHS);
  STANDIN_ENTRY(t, kSuite, "NewFileSpecPlusWideS", NewFileSpecPlusWideSProc, &newWideS);
  STANDIN_ENTRY(t, kSuite, "NewFileSpecPlusWideRHS", NewFileSpecPlusWideRHSProc, &newWideRHS);
  STANDIN_ENTRY(t, kSuite, "NewFileSpecPlusInternal", NewFileSpecPlusInternalProc, &newInternal);
  STANDIN_ENTRY(t, kSuite, "DeleteFileSpecPlus", DeleteFileSpecPlusProc, &deleteFileSpecPlus);
  STANDIN_ENTRY(t, kSuite, "FileSpecPlusOperatorEqualsEquals", FileSpecPlusOperatorEqualsEqualsProc, &equalsEquals);
  STANDIN_ENTRY(t, kSuite, "FileSpecPlusGetFullName", FileSpecPlusGetFullNameProc, &getFullName);
  STANDIN_ENTRY(t, kSuite, "FileSpecPlusGetFullNameFileSpec", FileSpecPlusGetFullNameFileSpecProc,
                &getFullNameFileSpec);
  STANDIN_ENTRY(t, kSuite, "FileSpecPlusGetHFSPath", FileSpecPlusGetHFSPathProc, &getHFSPath);
  STANDIN_ENTRY(t, kSuite, "FileSpecPlusGetUrl", FileSpecPlusGetUrlProc, &getUrl);
  STANDIN_ENTRY(t, kSuite, "FileSpecPlusIsNull", FileSpecPlusIsNullProc, &isNull);
  STANDIN_ENTRY(t, kSuite, "FileSpecPlusSetFullName", FileSpecPlusSetFullNameProc, &setFullName);
  STANDIN_ENTRY(t, kSuite, "FileSpecPlusGetDelimiterWide", FileSpecPlusGetDelimiterWideProc, &delimiterWide);
  STANDIN_ENTRY(t, kSuite, "FileSpecPlusGetDelimiterChar", FileSpecPlusGetDelimiterCharProc, &delimiterChar);
}

}  // namespace standin
