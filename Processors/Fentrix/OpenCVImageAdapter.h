// Typed windows onto pixel stores: OvImageAdapter is the interface,
// OpenCVImageAdapter its form over an OpenCV image (IplImage), with the
// element type chosen once from the image's depth.
//
// Promises: reads outside the image (row, column or channel) give 0 and
// writes there do nothing; an unknown depth or no image reads 0 and writes
// nothing. Writes to integer elements go through int (truncated toward zero,
// then the low bytes); float and double are stored directly.
//
// Ownership: the adapter does not own the image.
//
// Threads: used by one thread at a time, like the image.
#pragma once

#include <opencv2/core/core_c.h>

class OvImageAdapter {
public:
    enum OvDataType {
        OV_DATA_UNKNOWN = 0,
        OV_DATA_UINT8 = 1,
        OV_DATA_INT8 = 2,
        OV_DATA_UINT16 = 3,
        OV_DATA_INT16 = 4,
        OV_DATA_INT32 = 6,
        OV_DATA_FLOAT32 = 9,
        OV_DATA_DOUBLE64 = 10
    };

    OvImageAdapter() = default;
    virtual ~OvImageAdapter() = default;
    OvImageAdapter(const OvImageAdapter&) = delete;
    OvImageAdapter& operator=(const OvImageAdapter&) = delete;

    virtual void getSize(int& height, int& width, int& channels) const;
    virtual void getDataType(OvDataType& type) const;
    virtual double getPixel(int row, int column, int channel) const = 0;
    virtual void setPixel(double value, int row, int column, int channel) = 0;

protected:
    int m_iHeight = 0;
    int m_iWidth = 0;
    int m_iChannels = 0;
    OvDataType m_DataType = OV_DATA_UNKNOWN;
};

class OpenCVImageAdapter : public OvImageAdapter {
public:
    explicit OpenCVImageAdapter(IplImage* image);

    double getPixel(int row, int column, int channel) const override;
    void setPixel(double value, int row, int column, int channel) override;

private:
    using Getter = double (*)(const char* element);
    using Setter = void (*)(char* element, double value);

    // The element at (row, column, channel), or null outside the image.
    char* ElementAt(int row, int column, int channel) const;

    IplImage* m_pImage;
    Getter m_pGet = nullptr;
    Setter m_pSet = nullptr;
    int m_iElementSize = 0;
};
