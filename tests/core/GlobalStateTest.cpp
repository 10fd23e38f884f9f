/*
 * Checks the starting values of the module's shared state and the caching of named pictures. Each
 * picture accessor asks the loader by name and keeps a picture once one is returned. It asks again
 * after a null result or an exception.
 */
#include "core/Module1.h"
#include "core/Pictures.h"

#include "support/Doubles.h"

#include <gtest/gtest.h>

#include <stdexcept>

TEST(GlobalState, StartsFromItsDefaults)
{
    EXPECT_EQ(Module1::ScrParameter, "-d");
    EXPECT_TRUE(Module1::InteractiveMode);
    for (const bool flag : {Module1::CopyToClipboard, Module1::CaptureCursor, Module1::UseMainDisplay, Module1::ScrAsEmail,
                            Module1::NoSound, Module1::OpenInPreview, Module1::CaptureSingleWindow, Module1::NoShadow,
                            Module1::NoAttachedWindow, Module1::CaptureScrArea, Module1::EnableNotify,
                            Module1::DockIconVisible, Module1::UseColorIcons, Module1::DataLoaded})
        EXPECT_FALSE(flag);
    EXPECT_EQ(Module1::ScrTimer, 0);
    EXPECT_EQ(Module1::FileExtension, ".png");
    EXPECT_TRUE(Module1::OutputFolder.isNull());
    EXPECT_TRUE(Module1::CreatedOutFile.isNull());
    EXPECT_EQ(Module1::e, nullptr);
    EXPECT_EQ(Module1::CurrentCountry, "");
    EXPECT_EQ(Module1::FirstReleaseYear, 2014);
}

TEST(NamedPictures, AreLoadedOnceAndShared)
{
    doubles::PictureLoader bundle;
    const platform::PictureRef first = NoShadow16();
    const platform::PictureRef second = NoShadow16();
    ASSERT_NE(first, nullptr);
    // Both calls return the same reference and the loader saw one request, so the first result is
    // kept.
    EXPECT_EQ(first, second);
    EXPECT_EQ(bundle.requests, QStringList{"NoShadow16"});
}

TEST(NamedPictures, AMissingPictureIsAskedForAgain)
{
    doubles::PictureLoader bundle;
    bundle.missing << QStringLiteral("uhr16");
    // A null result is not kept: two misses and one hit make three requests, and the fourth call
    // is served from the kept picture.
    EXPECT_EQ(uhr16(), nullptr);
    EXPECT_EQ(uhr16(), nullptr);
    bundle.missing.clear();
    EXPECT_NE(uhr16(), nullptr);
    EXPECT_NE(uhr16(), nullptr);
    EXPECT_EQ(bundle.requests, (QStringList{"uhr16", "uhr16", "uhr16"}));
}

TEST(NamedPictures, ALoaderErrorReachesTheCallerAndKeepsNothing)
{
    doubles::PictureLoader bundle;
    bundle.failWith = [](const QString&) { throw std::runtime_error("unreadable"); };
    // The exception passes through the accessor and nothing is stored, so the next call asks the
    // loader again.
    EXPECT_THROW(help16(), std::runtime_error);
    bundle.failWith = nullptr;
    EXPECT_NE(help16(), nullptr);
    EXPECT_EQ(bundle.requests.size(), 2);
}

TEST(NamedPictures, AnAccessorNeverCalledNeverReadsTheBundle)
{
    doubles::PictureLoader bundle;
    Screencapture16();
    EXPECT_EQ(bundle.requests, QStringList{"Screencapture16"});
}
