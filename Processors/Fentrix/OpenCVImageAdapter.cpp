/*
 * Reads and writes single pixel elements of an IplImage through a pair of function pointers that
 * the constructor picks once from the image's depth. Get copies an element's bytes into its type
 * and widens it to double. SetInteger and SetReal narrow a double and copy it back. ElementAt
 * turns (row, column, channel) into a byte address from the image's widthStep and interleaved
 * channels, or gives null outside the image, without data or for an unknown depth. getPixel and
 * setPixel then read 0 or skip the write. getSize and getDataType only report what the constructor
 * stored, so they give zeros and OV_DATA_UNKNOWN for a null image.
 */
#include "OpenCVImageAdapter.h"

#include <cstring>

namespace {

template <typename T>
double Get(const char* element) {
    T value;
    // memcpy copies byte by byte, so an element anywhere in the char buffer is read without
    // alignment or aliasing concerns.
    std::memcpy(&value, element, sizeof(T));
    return static_cast<double>(value);
}

// Integer elements: through int (truncation toward zero), then the low
// bytes, so 300.7 stores 44 in an unsigned byte. Values outside int are
// clamped first (the conversion would be undefined).
template <typename T>
void SetInteger(char* element, double value) {
    int i = 0;
    // NaN is the only value unequal to itself; it is stored as 0.
    if (value != value) {
        i = 0;
    } else if (value >= 2147483647.0) {
        i = 2147483647;
    } else if (value <= -2147483648.0) {
        i = -2147483647 - 1;
    } else {
        i = static_cast<int>(value);
    }
    // Going through unsigned int, the cast to T keeps the low bytes: -1.5 truncates to -1, becomes
    // 0xFFFFFFFF, and is stored as 255 in an unsigned byte or 65535 in 16 unsigned bits.
    const T stored = static_cast<T>(static_cast<unsigned int>(i));
    std::memcpy(element, &stored, sizeof(T));
}

template <typename T>
void SetReal(char* element, double value) {
    const T stored = static_cast<T>(value);
    std::memcpy(element, &stored, sizeof(T));
}

}  // namespace

void OvImageAdapter::getSize(int& height, int& width, int& channels) const {
    height = m_iHeight;
    width = m_iWidth;
    channels = m_iChannels;
}

void OvImageAdapter::getDataType(OvDataType& type) const { type = m_DataType; }

OpenCVImageAdapter::OpenCVImageAdapter(IplImage* image) : m_pImage(image) {
    if (!image) return;
    m_iHeight = image->height;
    m_iWidth = image->width;
    m_iChannels = image->nChannels;
    // The depth is compared as unsigned because the IPL constants for the signed depths carry the
    // sign bit.
    switch (static_cast<unsigned int>(image->depth)) {
        case IPL_DEPTH_8U:
            m_DataType = OV_DATA_UINT8, m_pGet = Get<unsigned char>, m_pSet = SetInteger<unsigned char>, m_iElementSize = 1;
            break;
        case IPL_DEPTH_8S:
            m_DataType = OV_DATA_INT8, m_pGet = Get<signed char>, m_pSet = SetInteger<signed char>, m_iElementSize = 1;
            break;
        case IPL_DEPTH_16U:
            m_DataType = OV_DATA_UINT16, m_pGet = Get<unsigned short>, m_pSet = SetInteger<unsigned short>,
            m_iElementSize = 2;
            break;
        case IPL_DEPTH_16S:
            m_DataType = OV_DATA_INT16, m_pGet = Get<short>, m_pSet = SetInteger<short>, m_iElementSize = 2;
            break;
        case IPL_DEPTH_32S:
            m_DataType = OV_DATA_INT32, m_pGet = Get<int>, m_pSet = SetInteger<int>, m_iElementSize = 4;
            break;
        case IPL_DEPTH_32F:
            m_DataType = OV_DATA_FLOAT32, m_pGet = Get<float>, m_pSet = SetReal<float>, m_iElementSize = 4;
            break;
        case IPL_DEPTH_64F:
            m_DataType = OV_DATA_DOUBLE64, m_pGet = Get<double>, m_pSet = SetReal<double>, m_iElementSize = 8;
            break;
        // m_pGet stays null here, and ElementAt treats that like a missing image, so every read
        // gives 0 and every write is dropped.
        default:
            m_DataType = OV_DATA_UNKNOWN;
            break;
    }
}

char* OpenCVImageAdapter::ElementAt(int row, int column, int channel) const {
    if (!m_pImage || !m_pGet || !m_pImage->imageData) return nullptr;
    if (row < 0 || row >= m_iHeight || column < 0 || column >= m_iWidth || channel < 0 || channel >= m_iChannels)
        return nullptr;
    // Rows are widthStep bytes apart, padding included, and channels are interleaved. In a
    // 3-channel 16U image, (0, 5, 1) lies (5 x 3 + 1) x 2 = 32 bytes into row 0.
    return m_pImage->imageData + static_cast<size_t>(row) * static_cast<size_t>(m_pImage->widthStep) +
           (static_cast<size_t>(column) * m_iChannels + channel) * m_iElementSize;
}

double OpenCVImageAdapter::getPixel(int row, int column, int channel) const {
    const char* element = ElementAt(row, column, channel);
    return element ? m_pGet(element) : 0.0;
}

void OpenCVImageAdapter::setPixel(double value, int row, int column, int channel) {
    char* element = ElementAt(row, column, channel);
    if (element) m_pSet(element, value);
}
