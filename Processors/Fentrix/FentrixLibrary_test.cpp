// The kind leaves the image factory with its library.
#include <gtest/gtest.h>

#include "Image.h"
#include "PluginTestKit.h"

TEST(FentrixLibrary, TheKindGoesWhenTheLibraryCloses) {
    ASSERT_NE(PluginTest::OpenedLibrary("Fentrix"), nullptr);
    std::unique_ptr<Zel::Image> made(Zel::GlobalFactoryOfImage().Create("OpenCV.Image"));
    ASSERT_NE(made, nullptr);
    // The image is released before the libraries close, because its code leaves with them;
    // RemoveAll must then leave the kind unknown.
    made.reset();
    Zel::MainSystem()->LibraryRoster()->RemoveAll();
    EXPECT_EQ(Zel::GlobalFactoryOfImage().Create("OpenCV.Image"), nullptr);
}
