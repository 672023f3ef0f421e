#pragma once
// Framework-internal: interface files read and checked once. A window or
// dialog that opens again (and every fractal window's tool panels) loads the
// same file; its text and the scan that checks it and lists its top-level
// objects are kept after the first load, so a later load gives GtkBuilder
// the kept text without reading or scanning the file again.
//
// An entry is valid while the file keeps the size and modification time it
// had when it was read: a changed file is read again, a vanished one is
// dropped. The cache holds a bounded number of files (the least recently
// used goes first) and may be used from any thread.

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

// An interface file as read: its whole text and the ids of its top-level
// objects in the file's order (GtkBuilder names an object without an id
// "___object_<n>___", counting such objects through the file).
struct OVNibFile {
  std::string Text;
  std::vector<std::string> TopLevel;
};

// Reads and scans Text: nullptr when it is not well-formed or holds an
// <object> inside a <property> (the newer toolkit's syntax, on which
// GtkBuilder 3 fails in its error path instead of reporting).
std::shared_ptr<const OVNibFile> OVNibScanText(std::string Text);

// The interface file at Path, from the cache when it holds the file
// unchanged, else read, scanned and kept. nullptr when the file cannot be
// read or does not scan (nothing is kept then). Entries are shared: a
// caller keeps its copy even when the cache lets go of it.
std::shared_ptr<const OVNibFile> OVNibCachedFile(const std::string& Path);

// The most files the cache holds; more than every interface file of the
// program.
constexpr size_t OVNibCacheCapacity = 64;

// Empties the cache (the next load of every file reads it again).
void OVNibCacheClear();
