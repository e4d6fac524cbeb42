/*
 * Tests the script class WWW over a native request that the tests control, so nothing is
 * downloaded. The fixture's factory installs itself as the global one; making a script WWW reaches
 * its Create, which records the arguments and hands out the same HandRequest each time. A test
 * then sets that request's data, error or done flag and checks what the script properties return.
 * Textures obtained this way are destroyed by the tests themselves.
 */
#include "Managed/OrvexEngine/WWW.h"
#include "Runtime/Core/GameObject/DestroyObject.h"
#include "Runtime/Core/Scripting/WWW.h"
#include "Runtime/Graphics/ImageCodecs/ImageEncoders.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Scripting/Tests/ScriptingTestFixture.h"

#include <optional>

namespace ScriptingTests
{
namespace
{
using OrvexEngine::WWW;

// A request the test finishes by hand.
class HandRequest final : public ::WWW
{
public:
    bool IsDone() const override { return done; }
    const uint8_t* GetData() const override { return data.data(); }
    size_t GetSize() const override { return data.size(); }
    // No error is reported as a null pointer, so an empty string must not be passed on as an
    // error.
    const char* GetError() const override { return error.empty() ? nullptr : error.c_str(); }
    void Cancel() override { cancelled = true; }
    Type GetType() const override { return type; }

    bool done = false;
    Type type = kOrdinaryDownload;
    bool cancelled = false;
    // GetData points straight into this vector, so assigning new data can invalidate a pointer
    // taken earlier.
    std::vector<uint8_t> data;
    std::string error;
};

// Records what the natives asked for and hands out one request, kept alive
// by an extra reference of its own.
class RecordingFactory final : public WWWFactory
{
public:
    RecordingFactory() { SetWWWFactory(this); }
    ~RecordingFactory() override
    {
        // The global pointer is cleared first, so it never refers to a factory that is being
        // destroyed.
        SetWWWFactory(nullptr);
        m_Request->Release();
    }
    ::WWW* Create(const std::string& url, const std::vector<uint8_t>* postData, const WWWHeaders& headers) override
    {
        m_Url = url;
        // Keeps a request without post data apart from one whose post data is empty.
        m_PostData = postData != nullptr ? std::optional(*postData) : std::nullopt;
        m_Headers = headers;
        // The caller gets a reference of its own to release. The one from construction stays with
        // the factory until its destructor, so tests can inspect the request after the script
        // object has let go of it.
        m_Request->Retain();
        return m_Request;
    }

    HandRequest* m_Request = new HandRequest();
    std::string m_Url;
    std::optional<std::vector<uint8_t>> m_PostData;
    WWWHeaders m_Headers;
};

std::string MessageOf(const Moxtar::ManagedException& e)
{
    return Moxtar::ToUTF8(e.Get()->get_Message());
}

class WWWApi : public ScriptingTest
{
protected:
    // The image loader's placeholder: an 8x8 RGB24 picture.
    static void ExpectPlaceholder(OrvexEngine::Texture2D* texture)
    {
        // A failed ASSERT leaves this helper and not the calling test, which continues with its
        // remaining lines.
        ASSERT_NE(texture, nullptr);
        const ::Texture2D& native = *Native<::Texture2D>(texture);
        EXPECT_EQ(native.GetWidth(), 8);
        EXPECT_EQ(native.GetHeight(), 8);
        EXPECT_EQ(native.GetTextureFormat(), kTexFormatRGB24);
    }

    RecordingFactory m_Factory;
};

TEST_F(WWWApi, TheRequestGetsTheUrlPostDataAndHeaderPairs)
{
    // The space in the URL must reach the factory as it is, without escaping.
    auto* get = Moxtar::New<WWW>(u"http://example.test/a b"_s);
    EXPECT_EQ(m_Factory.m_Url, "http://example.test/a b");
    EXPECT_FALSE(m_Factory.m_PostData.has_value());
    EXPECT_TRUE(m_Factory.m_Headers.empty());
    EXPECT_EQ(get->m_Ptr, m_Factory.m_Request);

    // Element 1 is left at the array's initial zero, hence the expected bytes 1, 0, 255.
    auto* post = Moxtar::Array<uint8_t>::New(3);
    (*post)[0] = 1;
    (*post)[2] = 255;
    // The array alternates names and values. The second Accept replaces the first, and the fifth
    // entry has no value to pair with and is dropped.
    auto* headers = Moxtar::Array<System::String*>::New(5);
    (*headers)[0] = u"Accept"_s;
    (*headers)[1] = u"image/png"_s;
    (*headers)[2] = u"Accept"_s;
    (*headers)[3] = u"text/plain"_s;
    (*headers)[4] = u"Dangling"_s;
    auto* sender = Moxtar::New<WWW>(u"file:///tmp/x"_s);
    // The constructor has already made a request. It is given up before InitWWW stores another
    // pointer in the same object.
    sender->DestroyWWW(false);
    sender->InitWWW(u"http://example.test/save"_s, post, headers);
    EXPECT_EQ(m_Factory.m_PostData, (std::vector<uint8_t>{1, 0, 255}));
    EXPECT_EQ(m_Factory.m_Headers, (WWWHeaders{{"Accept", "text/plain"}}));
    sender->DestroyWWW(false);
    get->DestroyWWW(false);
}

TEST_F(WWWApi, DisposingCancelsAndReleasesOnceThenCallsRaise)
{
    auto* request = Moxtar::New<WWW>(u"http://example.test/"_s);
    m_Factory.m_Request->error = "404 Not Found";
    EXPECT_EQ(Moxtar::ToUTF8(request->get_error()), "404 Not Found");
    request->Dispose();
    EXPECT_TRUE(m_Factory.m_Request->cancelled);
    EXPECT_EQ(request->m_Ptr, nullptr);
    // A second disposal finds a null m_Ptr and must do nothing.
    request->Dispose();
    // The unary plus turns each lambda into a plain function pointer; without it the two would
    // have different types and could not share one list.
    for (auto call : {+[](WWW* r) { r->get_error(); }, +[](WWW* r) { r->get_texture(); }})
    {
        try
        {
            call(request);
            ADD_FAILURE() << "no exception";
        }
        catch (const Moxtar::ManagedException& e)
        {
            EXPECT_EQ(MessageOf(e), "WWW class has already been disposed.");
        }
    }
    // A finalizer after the disposal finds nothing left to release.
    request->Finalize();
}

TEST_F(WWWApi, TheTextureHoldsTheDownloadedPictureOnceDone)
{
    // A size of 2 x 3 differs from the 8 x 8 placeholder, and its unequal sides would expose
    // swapped dimensions. Each row takes 2 * 4 = 8 bytes.
    uint8_t pixels[2 * 3 * 4] = {};
    dynamic_array<uint8_t> png(kMemTempAlloc);
    ASSERT_TRUE(EncodeImageToPNG(ImageView(2, 3, 8, kTexFormatRGBA32, pixels), png));
    m_Factory.m_Request->data.assign(png.begin(), png.end());
    auto* request = Moxtar::New<WWW>(u"http://example.test/picture.png"_s);

    // The complete PNG is already in the request, but until done is set the data must not be used.
    OrvexEngine::Texture2D* early = request->get_texture();
    ExpectPlaceholder(early);
    m_Factory.m_Request->done = true;
    // A new texture is made instead of filling the early one, and passing true leaves it without
    // readable pixels.
    OrvexEngine::Texture2D* loaded = request->GetTexture(true);
    ASSERT_NE(loaded, nullptr);
    EXPECT_NE(loaded, early);
    EXPECT_EQ(Native<::Texture2D>(loaded)->GetWidth(), 2);
    EXPECT_EQ(Native<::Texture2D>(loaded)->GetHeight(), 3);
    EXPECT_FALSE(Native<::Texture2D>(loaded)->IsReadable());
    for (OrvexEngine::Texture2D* texture : {early, loaded})
        ImmediateDestroyObject(Native<::Object>(texture), 0);
    request->Dispose();
}

TEST_F(WWWApi, AFailedDownloadGivesThePlaceholderPicture)
{
    m_Factory.m_Request->done = true;
    m_Factory.m_Request->error = "404 Not Found";
    m_Factory.m_Request->data = {'<', 'h', 't', 'm', 'l', '>'};
    auto* request = Moxtar::New<WWW>(u"http://example.test/missing.png"_s);
    OrvexEngine::Texture2D* texture = request->get_texture();
    ExpectPlaceholder(texture);
    // Having no bytes at all must lead to the same placeholder as bytes that are not a picture.
    m_Factory.m_Request->data.clear();
    OrvexEngine::Texture2D* empty = request->get_texture();
    ExpectPlaceholder(empty);
    for (OrvexEngine::Texture2D* t : {texture, empty})
        ImmediateDestroyObject(Native<::Object>(t), 0);
    request->Dispose();
}
TEST_F(WWWApi, ADownloadIntoTheBundleCacheGivesNoTexture)
{
    uint8_t pixels[2 * 2 * 4] = {};
    dynamic_array<uint8_t> png(kMemTempAlloc);
    ASSERT_TRUE(EncodeImageToPNG(ImageView(2, 2, 8, kTexFormatRGBA32, pixels), png));
    m_Factory.m_Request->data.assign(png.begin(), png.end());
    m_Factory.m_Request->done = true;
    // The data is a valid picture and the request is done, so the type alone causes the null
    // result and its single message.
    m_Factory.m_Request->type = ::WWW::kCachedDownload;
    auto* request = Moxtar::New<WWW>(u"http://example.test/bundle"_s);
    EXPECT_EQ(request->get_texture(), nullptr);
    EXPECT_EQ(m_Console.Count("WWWCached data can only be accessed using the assetBundle property!"), 1);
    request->Dispose();
}
} // namespace
} // namespace ScriptingTests
