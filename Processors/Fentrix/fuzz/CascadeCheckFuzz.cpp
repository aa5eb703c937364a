// Any bytes as a cascade file: the check must refuse them cleanly or accept
// a cascade that OpenCV loads and runs over a small picture without
// reading outside its tables (a crash here is a gap in the check).
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/objdetect.hpp>

#include "CascadeCheck.h"

namespace {

cv::Mat Picture() {
    cv::Mat picture(40, 48, CV_8UC1);
    cv::RNG random(7);
    for (int y = 0; y < picture.rows; y += 4)
        for (int x = 0; x < picture.cols; x += 4) picture(cv::Rect(x, y, 4, 4)).setTo(random.uniform(0, 256));
    return picture;
}

bool Load(const std::string& text, OpenCV::CascadeForm form, cv::CascadeClassifier& cascade) {
    if (form == OpenCV::CascadeForm::eCurrent) {
        cv::FileStorage storage(text, cv::FileStorage::READ | cv::FileStorage::MEMORY);
        return storage.isOpened() && cascade.read(storage.getFirstTopLevelNode());
    }
    // OpenCV converts the old form only when it loads a file.
    static const std::string path = "CascadeCheckFuzz-" + std::to_string(getpid()) + ".xml";
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    std::fclose(file);
    const bool loaded = written && cascade.load(path);
    std::remove(path.c_str());
    return loaded;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const cv::Mat picture = [] {
        cv::setNumThreads(0);  // detection on this thread, where a crash is seen
        return Picture();
    }();
    OpenCV::CascadeForm form;
    std::string why;
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (!OpenCV::CheckCascade(text.data(), text.size(), form, why)) {
        if (why.empty()) __builtin_trap();  // a refusal always says why
        return 0;
    }
    cv::CascadeClassifier cascade;
    try {
        if (!Load(text, form, cascade) || cascade.empty()) return 0;
        std::vector<cv::Rect> found;
        cascade.detectMultiScale(picture, found, 1.1, 0, 0, cv::Size(4, 4));
    } catch (const cv::Exception&) {
        // OpenCV's own refusals are clean.
    }
    return 0;
}
