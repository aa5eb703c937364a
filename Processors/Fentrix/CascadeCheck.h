// CascadeCheck: a Haar or LBP cascade file checked before OpenCV reads it.
//
// OpenCV trusts a cascade: a deep nesting of elements exhausts the stack of
// its reader, and a feature index or a rectangle outside the cascade's own
// tables is read during detection, past its buffers. CheckCascade accepts
// only what OpenCV can load and run within its tables:
// - the document is read by our own XML reader, which limits nesting; no
//   character references or CDATA sections (whose text OpenCV's reader may
//   split otherwise), no attributes but the top node's type;
// - the first node inside <opencv_storage> is a cascade, either the current
//   form (stageType BOOST, featureType HAAR with maxCatCount 0 or LBP with
//   256, width and height, stages of trees, features) or the old Haar form
//   (size, stages of trees holding their features), never a mix of both;
// - every key used appears once; numbers are plain decimals (no leading
//   zeros, no hexadecimal, nothing that is not finite), integers where
//   OpenCV reads integers;
// - the window is kMinWindowSide to kMaxWindowSide on each side; a tree has
//   n >= 1 nodes and n + 1 leaves, each child an inner node after its parent
//   (so every walk ends) or a leaf; every feature index is below the feature
//   count; a Haar feature has 1 to 3 rectangles, each inside the window
//   (turned ones by their 45-degree extent), an LBP feature's 3 x 3 block of
//   cells lies inside the window.
//
// Threads: no shared state; any thread may call.
#pragma once

#include <cstddef>
#include <string>

namespace OpenCV {

// The largest cascade file read; the stock ones are below 3 MiB.
constexpr std::size_t kMaxCascadeBytes = std::size_t(64) << 20;
constexpr long kMinWindowSide = 4;
constexpr long kMaxWindowSide = 4096;

enum class CascadeForm { eCurrent, eOldHaar };

// True when the bytes of a cascade file pass the checks above, with the
// form found; otherwise false with the reason in why.
bool CheckCascade(const char* bytes, std::size_t size, CascadeForm& form, std::string& why);

}  // namespace OpenCV
