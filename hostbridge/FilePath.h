// The component's file-system path: a host file specification with the file
// operations (exists, delete, folders, copy, read-only, shortcuts) and the
// default folders. Failures throw CError.
#pragma once

#include <string>
#include <vector>

#include "hostbridge/CError.h"
#include "hostbridge/KroGen.h"
#include "platform/Export.h"

namespace vantrel {
namespace kro {
namespace gen {

// The default folders, each with the maker's folder where it says so.
enum DefaultPaths {
  kAllUsersDesktop = 0,      // the desktop (an all-users folder + "Desktop/" without one)
  kUserApplicationData = 1,  // the user's application data + "Vantrel/", created
  kCommonProgramFiles = 2,   // the common files folder + "Vantrel/", created
};

class VEXLINK_EXPORT CFilePath : public FileSpecPlus<unsigned short> {
 public:
  CFilePath();
  explicit CFilePath(const FileSpecPlus<unsigned short>& spec);
  CFilePath(const CFilePath& other);
  explicit CFilePath(const unsigned short* path);
  explicit CFilePath(const std::wstring& path);
  // Throws CError 1521 for a value other than 0, 1, 2.
  explicit CFilePath(DefaultPaths which);
  CFilePath& operator=(const CFilePath& other);
  ~CFilePath() override;

  // Joins child with exactly one delimiter between them. With unique, "~"
  // is added to the child while the joined path exists. An empty path
  // throws std::out_of_range.
  virtual CFilePath& Append(const unsigned short* child, bool unique = false);
  // Missing (file- or path-not-found): false; any other failure throws the
  // system error.
  virtual bool Exists() const;
  // Deletes a file, or a folder with everything in it; a symbolic link is
  // removed itself, never followed. False when nothing is there.
  virtual bool Delete(bool clearReadOnly = false);
  virtual bool IsFolder() const;
  // Creates the folder and its missing parents; true when it exists as a
  // folder. Adds a trailing delimiter to this path.
  virtual bool CreateFolder();
  // The items of this folder in the order the system lists them; folders
  // end in the delimiter. Adds a trailing delimiter to this path.
  virtual std::vector<CFilePath> GetFolderContents();
  // When this is a folder and path lies inside it (whole names, exact
  // letter case: Linux names are case-sensitive), out := path relative to
  // it and true; else false and out unchanged.
  virtual bool GetRelativePath(const String<unsigned short>& path, String<unsigned short>& out) const;
  // The path up to and including its last delimiter, a trailing one passed
  // over; empty when there is none.
  virtual CFilePath Parent() const;
  // The rest after that delimiter (a trailing delimiter stays on it).
  virtual CFilePath GetLeafName() const;
  virtual void SetFileReadOnly(bool readOnly);
  // Copies this file over destination (replaced whole, or left as it was
  // when the copy fails).
  virtual void CopyFile(const CFilePath& destination) const;
  // This path (".lnk" added when missing) is a shortcut; its target
  // replaces this path.
  virtual void ResolveAlias();
  // Writes a shortcut to this path at linkPath (".lnk" added when missing).
  virtual void CreateAlias(const CFilePath& linkPath) const;

  // Append with a UTF-8 child.
  CFilePath& Append(const char* child, bool unique = false);

  std::string GetLocalString() const;  // the path in the local code page
  std::string GetUTF8String() const;

 private:
  std::u16string text() const;
  void setText(const std::u16string& text);
  void makeThrowing();
  void DeleteFolder(bool clearReadOnly);
  void DeleteFile(bool clearReadOnly, uint32_t attributes);
  CFilePath cut(bool leaf) const;
};

}  // namespace gen
}  // namespace kro
}  // namespace vantrel
