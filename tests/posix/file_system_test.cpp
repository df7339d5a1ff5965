/*
 * Tests PosixFileSystem against real files in a new temporary folder for each test. It covers the
 * depth-first listing in natural name order, path kinds, whole-file reads, atomic writes,
 * nanosecond creation dates, copying, link resolution, exclusive file creation and removal of
 * empty files. Files, links, folders and a FIFO are arranged with std::filesystem or POSIX calls,
 * then checked through the class. Where an independent view matters, they are also checked through
 * the standard library or lstat. Failing operations are checked for leaving the folder as it was,
 * by listing it afterwards with namesIn.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "platform/posix/posix_file_system.h"
#include "shared/natural_order.h"
#include "tests/posix/scratch_mount.h"
#include "tests/posix/temp_folder.h"

namespace lensbrook {
namespace {

namespace fs = std::filesystem;
using testing::namesIn;
using testing::ScratchMount;
using testing::TempFolder;
using testing::writeText;

// Permission and special bits of the path itself, not of a link's target, since lstat does not
// follow links. Gives 0 when the path cannot be examined.
mode_t modeOf(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// An independent oracle for the listing: the standard library's walk, put in depth-first order
// with each folder's names in natural order by comparing whole paths component by component.
std::vector<std::string> walkOrder(const std::string& root) {
  std::vector<fs::path> order;
  // By default the standard iterator does not enter links to folders, which matches the listing's
  // rule.
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    // Relative to root, which is how listTree reports entries.
    order.push_back(entry.path().lexically_relative(root));
  }
  std::sort(order.begin(), order.end(), [](const fs::path& a, const fs::path& b) {
    // Comparing component by component puts each folder directly before everything under it, with
    // siblings in natural order.
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](const fs::path& x, const fs::path& y) {
                                          return naturalNameLess(x.string(), y.string());
                                        });
  });
  return {order.begin(), order.end()};
}

// A new temporary folder per test, so names and counts start from an empty folder.
class FileSystemTest : public ::testing::Test {
 protected:
  TempFolder temp;
  PosixFileSystem files;
};

// The names include a newline, a leading dash, invalid UTF-8 bytes and a hidden dot name, and each
// must be listed exactly as given.
TEST_F(FileSystemTest, ListsDepthFirstWithoutFollowingLinks) {
  const std::string root = temp / "drop";
  const std::vector<std::string> names = {"plain.jpg", "with space.tif", "new\nline.png",
                                          "-starts-with-dash", "bad\xff\xfe.jpg", ".hidden"};
  fs::create_directories(root + "/B/C");
  fs::create_directories(root + "/.cache");
  for (const std::string& name : names) writeText(root + "/" + name, name);
  writeText(root + "/B/y.jpg", "y");
  writeText(root + "/B/C/z.jpg", "z");
  writeText(root + "/.cache/x.jpg", "x");
  fs::create_directory_symlink("..", root + "/B/up");          // a loop back to the top
  fs::create_directory_symlink(temp.path(), root + "/outside");  // and one around it
  fs::create_symlink("missing", root + "/dangling");

  std::vector<std::string> listed = files.listTree(root);

  EXPECT_EQ(listed, walkOrder(root));
  // The 9 beyond the top-level files are B, B/C, .cache, their three files, and the three links.
  // Each link is listed once but never entered.
  EXPECT_EQ(listed.size(), names.size() + 9);
  // No entry appears twice.
  EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()).size(), listed.size());
  for (const std::string& entry : listed) {
    // Nothing is reached through the loop or through the link leading outside.
    EXPECT_FALSE(entry.starts_with("B/up/") || entry.starts_with("outside/")) << entry;
  }
  auto position = [&](const std::string& entry) {
    return std::find(listed.begin(), listed.end(), entry) - listed.begin();
  };
  EXPECT_LT(position("B"), position("B/C"));
  // A folder's contents follow it immediately.
  EXPECT_EQ(position("B/C") + 1, position("B/C/z.jpg"));
}

// Made in an order unlike their names, so neither creation nor hash order can pass for it.
TEST_F(FileSystemTest, ListsEachFolderInNameOrderAsFileManagersShowIt) {
  const std::string root = temp / "photos";
  fs::create_directory(root);
  for (const char* name : {"IMG_10.jpg", "img_20.jpg", "IMG_2.jpg", "IMG_1.jpg"}) writeText(root + "/" + name, name);
  fs::create_directory(root + "/IMG_3");
  for (const char* name : {"b10.jpg", "b9.jpg"}) writeText(root + "/IMG_3/" + name, name);
  writeText(root + "/IMG_0003.jpg", "same number as the folder, more zeros");

  // Case is ignored and numbers compare by value: IMG_2 comes before IMG_10, img_20 after IMG_10,
  // and b9 before b10. IMG_3 comes ahead of IMG_0003, which has the same number, and its contents
  // come right after it.
  EXPECT_EQ(files.listTree(root),
            (std::vector<std::string>{"IMG_1.jpg", "IMG_2.jpg", "IMG_3", "IMG_3/b9.jpg", "IMG_3/b10.jpg",
                                      "IMG_0003.jpg", "IMG_10.jpg", "img_20.jpg"}));
}

// A missing path, a plain file and an empty folder all give an empty list, so the listing alone
// cannot tell them apart.
TEST_F(FileSystemTest, ListingOfWhatIsNoReadableFolderIsEmpty) {
  writeText(temp / "file", "x");
  fs::create_directory(temp / "empty");
  for (const std::string& path : {temp / "missing", temp / "file", temp / "empty"}) {
    EXPECT_TRUE(files.listTree(path).empty()) << path;
  }
}

// A link given as the root is followed, unlike links met inside the tree.
TEST_F(FileSystemTest, ListingEntersADroppedLinkToAFolder) {
  fs::create_directory(temp / "real");
  writeText(temp / "real/a", "a");
  fs::create_directory_symlink(temp / "real", temp / "link");
  EXPECT_EQ(files.listTree(temp / "link"), std::vector<std::string>{"a"});
}

// isPackage needs a folder whose name ends in .app, reached through links and allowing a trailing
// slash. A plain file with that name is not a package, and a dangling link does not exist.
TEST_F(FileSystemTest, KindsOfPaths) {
  fs::create_directories(temp / "Tool.app/Contents");
  fs::create_directory(temp / "folder");
  writeText(temp / "file.app", "not a folder");
  fs::create_directory_symlink(temp / "folder", temp / "folder-link");
  fs::create_directory_symlink(temp / "Tool.app", temp / "Link.app");
  fs::create_symlink(temp / "missing", temp / "dangling");
  struct Case {
    std::string name;
    bool exists, isDirectory, isPackage;
  };
  for (const Case& c : std::vector<Case>{{"folder", true, true, false},
                                         {"folder-link", true, true, false},
                                         {"Tool.app", true, true, true},
                                         {"Tool.app/", true, true, true},
                                         {"Link.app", true, true, true},
                                         {"file.app", true, false, false},
                                         {"dangling", false, false, false},
                                         {"missing.app", false, false, false}}) {
    std::string path = temp / c.name;
    EXPECT_EQ(files.exists(path), c.exists) << c.name;
    EXPECT_EQ(files.isDirectory(path), c.isDirectory) << c.name;
    EXPECT_EQ(files.isPackage(path), c.isPackage) << c.name;
  }
}

TEST_F(FileSystemTest, DisplayNameIsTheLastComponent) {
  EXPECT_EQ(files.displayName(temp / ".DS_Store"), ".DS_Store");
  // A trailing slash is ignored.
  EXPECT_EQ(files.displayName("/photos/Holiday.app/"), "Holiday.app");
}

TEST_F(FileSystemTest, ReadsWholeFilesAndRefusesWhatIsNone) {
  // The bytes step by 7 modulo 256, so NULs and every other byte value occur; a read that stopped
  // at a zero or came back short would show.
  std::string big(300000, '\0');
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
  writeText(temp / "big", big);
  EXPECT_EQ(files.readFile(temp / "big"), big);
  fs::create_directory(temp / "folder");
  ::mkfifo((temp / "fifo").c_str(), 0600);  // must not block waiting for a writer
  for (const char* name : {"missing", "folder", "fifo"}) {
    // A missing path, a folder and a FIFO all give no content.
    EXPECT_EQ(files.readFile(temp / name), std::nullopt) << name;
  }
}

TEST_F(FileSystemTest, AtomicWriteReplacesKeepingModeAndLeavesNoTemporary) {
  std::string path = temp / "settings.plist";
  ASSERT_TRUE(files.writeFileAtomically(path, "first"));
  EXPECT_EQ(files.readFile(path), "first");
  ::chmod(path.c_str(), 0640);
  // The replacement must take over the 0640 mode set between the two writes and keep the embedded
  // NUL.
  ASSERT_TRUE(files.writeFileAtomically(path, std::string("se\0cond", 7)));
  EXPECT_EQ(files.readFile(path), std::string("se\0cond", 7));
  EXPECT_EQ(modeOf(path), 0640u);
  EXPECT_EQ(namesIn(temp.path()), std::vector<std::string>{"settings.plist"});
}

TEST_F(FileSystemTest, FailedAtomicWriteChangesNothing) {
  fs::create_directory(temp / "folder");
  writeText(temp / "folder/inside", "kept");
  EXPECT_FALSE(files.writeFileAtomically(temp / "missing/file", "x"));
  // The target is a folder, which must stay in place with its content.
  EXPECT_FALSE(files.writeFileAtomically(temp / "folder", "x"));
  EXPECT_EQ(files.readFile(temp / "folder/inside"), "kept");
  // Neither failed attempt leaves a temporary file behind.
  EXPECT_EQ(namesIn(temp.path()), std::vector<std::string>{"folder"});
}

TEST_F(FileSystemTest, DatesKeepNanosecondsAndFollowLinks) {
  writeText(temp / "file", "x");
  fs::create_symlink(temp / "file", temp / "link");
  // Nanosecond values must round-trip exactly, including a negative one before the epoch and zero.
  for (FileTime date : {FileTime{1'234'567'890'123'456'789}, FileTime{-1'500'000'001}, FileTime{0}}) {
    // Setting the date through the link changes the target's date.
    ASSERT_TRUE(files.setCreationDate(temp / "link", date));
    EXPECT_EQ(files.creationDate(temp / "file"), date);
    EXPECT_EQ(files.creationDate(temp / "link"), date);
  }
  EXPECT_FALSE(files.setCreationDate(temp / "missing", 0));
  EXPECT_EQ(files.creationDate(temp / "missing"), std::nullopt);
}

// On a FUSE mount (bindfs here) the date is kept too: a request that left the access time out came
// back as "now" there, reported as success.
TEST_F(FileSystemTest, DatesAreKeptThroughFuse) {
  fs::create_directory(temp / "backing");
  fs::create_directory(temp / "mounted");
  ScratchMount mount = ScratchMount::throughFuse(temp / "backing", temp / "mounted");
  // Skips rather than fails where the mount could not be made.
  if (!mount.mounted()) GTEST_SKIP() << "no FUSE mount here (needs bindfs, /dev/fuse and root)";
  writeText(temp / "mounted/photo.png", "x");
  ASSERT_TRUE(files.setCreationDate(temp / "mounted/photo.png", 1'577'934'245'000'000'000));
  // Read from the backing folder, so the date must have passed through the FUSE layer.
  EXPECT_EQ(files.creationDate(temp / "backing/photo.png"), 1'577'934'245'000'000'000);
}

TEST_F(FileSystemTest, CopyFileKeepsContentModeAndDate) {
  std::string from = temp / "a b.jpg";
  writeText(from, std::string("\xff\xd8 image \0 bytes", 16));
  ::chmod(from.c_str(), 0751);
  // The date has a nanosecond part, so a copy that dropped fractions would show.
  ASSERT_TRUE(files.setCreationDate(from, 1'000'000'000'000'000'123));
  ASSERT_TRUE(files.copyFile(from, temp / "a b.jpg_original"));
  EXPECT_EQ(files.readFile(temp / "a b.jpg_original"), files.readFile(from));
  EXPECT_EQ(modeOf(temp / "a b.jpg_original"), 0751u);
  EXPECT_EQ(files.creationDate(temp / "a b.jpg_original"), 1'000'000'000'000'000'123);
  // The copy leaves no temporary file beside it.
  EXPECT_EQ(namesIn(temp.path()), (std::vector<std::string>{"a b.jpg", "a b.jpg_original"}));
}

TEST_F(FileSystemTest, CopyFileNeverReplacesAndLeavesNothingWhenItFails) {
  writeText(temp / "from", "new");
  writeText(temp / "to", "older backup");
  fs::create_directory(temp / "folder");
  fs::create_symlink(temp / "nowhere", temp / "dangling");
  // An existing destination is refused and keeps its content.
  EXPECT_FALSE(files.copyFile(temp / "from", temp / "to"));
  // A dangling link as destination is refused too, so nothing is created at its target.
  EXPECT_FALSE(files.copyFile(temp / "from", temp / "dangling"));
  // A missing source, a folder as source and a missing destination folder each fail as well.
  EXPECT_FALSE(files.copyFile(temp / "missing", temp / "new1"));
  EXPECT_FALSE(files.copyFile(temp / "folder", temp / "new2"));
  EXPECT_FALSE(files.copyFile(temp / "from", temp / "no-folder/new3"));
  EXPECT_EQ(files.readFile(temp / "to"), "older backup");
  // Only the arranged entries remain after all of the failures.
  EXPECT_EQ(namesIn(temp.path()), (std::vector<std::string>{"dangling", "folder", "from", "to"}));
}

TEST_F(FileSystemTest, ResolvedPathsFollowEveryLink) {
  fs::create_directories(temp / "real/sub");
  writeText(temp / "real/sub/a.jpg", "a");
  fs::create_directory_symlink(temp / "real", temp / "folder-link");
  fs::create_symlink("sub/a.jpg", temp / "real/relative");
  // A chain: a link to a path that runs through a folder link and ends in a relative link.
  fs::create_symlink(temp / "folder-link/relative", temp / "chain");
  fs::create_symlink(temp / "missing", temp / "dangling");
  fs::create_symlink(temp / "loop", temp / "loop");
  // The temporary folder may itself lie under a link, so expected paths start from its resolved
  // form.
  const std::string real = files.resolvedPath(temp.path()).value_or("?");
  const struct {
    std::string path;
    std::optional<std::string> resolved;
  } cases[] = {
      {temp / "real/sub/a.jpg", real + "/real/sub/a.jpg"},
      {temp / "folder-link/sub/../sub/./a.jpg", real + "/real/sub/a.jpg"},
      {temp / "chain", real + "/real/sub/a.jpg"},
      {temp / "folder-link", real + "/real"},
      {temp / "dangling", std::nullopt},
      {temp / "loop", std::nullopt},
      {temp / "missing", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(files.resolvedPath(c.path), c.resolved) << c.path;
}

// Created only where no entry at all exists. Any existing name counts as taken, a dangling link
// included, and a missing folder or a 300-character name fails.
TEST_F(FileSystemTest, NewFileIsMadeOnlyWhereNothingIsAndRemovedOnlyWhileEmpty) {
  writeText(temp / "photo.jpg", "photo");
  writeText(temp / "empty.jpg", "");
  fs::create_directory(temp / "folder");
  fs::create_symlink(temp / "photo.jpg", temp / "link.jpg");
  fs::create_symlink(temp / "empty.jpg", temp / "empty-link.jpg");
  fs::create_symlink(temp / "nowhere.jpg", temp / "dangling.jpg");
  const struct {
    std::string name;
    NewFile created;
  } cases[] = {
      {"new.jpg", NewFile::Created},     {"photo.jpg", NewFile::Taken},        {"folder", NewFile::Taken},
      {"link.jpg", NewFile::Taken},      {"dangling.jpg", NewFile::Taken},     {"no-folder/new.jpg", NewFile::Failed},
      {std::string(300, 'n'), NewFile::Failed},
  };
  for (const auto& c : cases) EXPECT_EQ(files.createNewFile(temp / c.name), c.created) << c.name;
  EXPECT_EQ(files.readFile(temp / "new.jpg"), "");
  EXPECT_EQ(files.readFile(temp / "photo.jpg"), "photo");
  EXPECT_FALSE(fs::exists(temp / "nowhere.jpg"));  // no file appeared through the dangling link

  // A file with content, a folder, any link (even one to an empty file) and a missing path are all
  // refused.
  for (const std::string name : {"photo.jpg", "folder", "link.jpg", "empty-link.jpg", "dangling.jpg", "gone.jpg"}) {
    EXPECT_FALSE(files.removeEmptyFile(temp / name)) << name;
  }
  // The file just created is still empty, so it is removed.
  EXPECT_TRUE(files.removeEmptyFile(temp / "new.jpg"));
  // The empty file behind empty-link.jpg also stays, since removal does not go through links.
  EXPECT_EQ(namesIn(temp.path()), (std::vector<std::string>{"dangling.jpg", "empty-link.jpg", "empty.jpg", "folder",
                                                            "link.jpg", "photo.jpg"}));
}

}  // namespace
}  // namespace lensbrook
