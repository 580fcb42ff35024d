#pragma once

// Stand-ins for the controller's members from the products model and the download engine,
// which are built on their own; each is replaced by the real class when that lands. They hold
// nothing and do nothing, so the controller keeps its member order and its accessors.

namespace StandIn {

// The scanner of installed products and its list (products model).
class LocalSystem {};

// Fetches download descriptors by name (download engine).
class ContentDownloader {};

// The download packages and their job servers; its destructor will save unfinished
// downloads (download engine).
class DownloadManager {};

} // namespace StandIn
