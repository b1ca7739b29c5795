// Static layers drawn once into a texture must look exactly as if drawn in
// the frame, translucent shades included, and be redrawn only when their key
// changes. Real SDL renderers on the offscreen driver.
#include <gtest/gtest.h>

#include <SDL3/SDL.h>
#include <imgui.h>
#include <imgui_impl_sdl3.h>
#include <imgui_impl_sdlrenderer3.h>

#include "core/globals.h"
#include "ui/app.h"
#include "ui/fills.h"
#include "ui/layers.h"

// Mesa's drivers and SDL's video subsystem keep a few allocations past
// SDL_Quit; the window tests run the launcher with leak checks off for the
// same reason. Allocations made on this thread while a window lives are
// exempt; everything else is still checked.
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
using WindowLeaksExempt = __lsan::ScopedDisabler;
#else
struct WindowLeaksExempt {};
#endif

namespace {

constexpr int W = 320, H = 200;

// An opaque gradient under a translucent one, like the banner's picture and shades.
void scene(ImDrawList* dl, ImVec2 at) {
    ImVec2 end(at.x + W, at.y + H);
    dl->AddRectFilledMultiColor(at, end, IM_COL32(200, 40, 40, 255), IM_COL32(40, 200, 40, 255),
                                IM_COL32(40, 40, 200, 255), IM_COL32(200, 200, 40, 255));
    dl->AddRectFilledMultiColor(at, ImVec2(at.x + 0.65f * W, end.y), IM_COL32(10, 20, 30, 200), IM_COL32(10, 20, 30, 0),
                                IM_COL32(10, 20, 30, 0), IM_COL32(10, 20, 30, 200));
}

class Layers : public ::testing::TestWithParam<const char*> {
protected:
    WindowLeaksExempt exempt;
    void SetUp() override {
        g_frames_shown = 0;
        ASSERT_TRUE(SDL_Init(SDL_INIT_VIDEO)) << SDL_GetError();
        window = SDL_CreateWindow("layers", W, H, 0);
        ASSERT_NE(window, nullptr);
        g_renderer = SDL_CreateRenderer(window, GetParam());
        if (!g_renderer) GTEST_SKIP() << GetParam() << " renderer unavailable: " << SDL_GetError();
        ImGui::CreateContext();
        ImGui::GetIO().IniFilename = nullptr;
        ImGui_ImplSDL3_InitForSDLRenderer(window, g_renderer);
        ImGui_ImplSDLRenderer3_Init(g_renderer);
    }
    void TearDown() override {
        release_layer(layer);
        if (ImGui::GetCurrentContext()) {
            ImGui_ImplSDLRenderer3_Shutdown();
            ImGui_ImplSDL3_Shutdown();
            ImGui::DestroyContext();
        }
        if (g_renderer) SDL_DestroyRenderer(g_renderer);
        g_renderer = nullptr;
        if (window) SDL_DestroyWindow(window);
        SDL_Quit();
    }

    // One frame whose background list gets body, its plain fills drawn
    // without a texture when untextured; returns the rendered pixels.
    SDL_Surface* frame(const std::function<void(ImDrawList*)>& body, bool untextured = false) {
        ImGui_ImplSDLRenderer3_NewFrame();
        ImGui_ImplSDL3_NewFrame();
        ImGui::NewFrame();
        body(ImGui::GetBackgroundDrawList());
        ImGui::Render();
        if (untextured) untextured_runs = untexture_fills(*ImGui::GetBackgroundDrawList(), ImGui::GetIO().Fonts->TexUvWhitePixel);
        SDL_SetRenderDrawColor(g_renderer, 14, 20, 27, 255);
        SDL_RenderClear(g_renderer);
        SDL_SetRenderDrawBlendMode(g_renderer, SDL_BLENDMODE_BLEND);
        ImGui_ImplSDLRenderer3_RenderDrawData(ImGui::GetDrawData(), g_renderer);
        SDL_Surface* s = SDL_RenderReadPixels(g_renderer, nullptr);
        SDL_RenderPresent(g_renderer);
        ++g_frames_shown;   // as the frame loop counts them
        return s;
    }

    SDL_Window* window = nullptr;
    Layer layer;
    int untextured_runs = 0;
};

// The largest difference of two pictures in any channel.
int worst_difference(SDL_Surface* a, SDL_Surface* b) {
    int worst = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            Uint8 r1, g1, b1, a1, r2, g2, b2, a2;
            SDL_ReadSurfacePixel(a, x, y, &r1, &g1, &b1, &a1);
            SDL_ReadSurfacePixel(b, x, y, &r2, &g2, &b2, &a2);
            worst = std::max({worst, std::abs(r1 - r2), std::abs(g1 - g2), std::abs(b1 - b2)});
        }
    return worst;
}

TEST_P(Layers, FillsWithoutATextureLookAsBefore) {
    // A translucent and an opaque rounded band over a gradient, text and a fill
    // too small to be split off between them.
    auto body = [](ImDrawList* dl) {
        scene(dl, ImVec2(0, 0));
        dl->AddRectFilled(ImVec2(10.5f, 20), ImVec2(300, 80), IM_COL32(255, 255, 255, 7), 6);
        dl->AddText(ImVec2(20, 30), IM_COL32(199, 213, 224, 255), "Sharp textures");
        dl->AddRectFilled(ImVec2(250, 40), ImVec2(290, 60), IM_COL32(26, 159, 255, 255), 10);
        dl->AddText(ImVec2(20, 50), IM_COL32(143, 152, 160, 255), "Ground, grass");
        dl->AddRectFilled(ImVec2(10, 100), ImVec2(300, 190), IM_COL32(46, 82, 110, 255), 8);
        dl->AddText(ImVec2(20, 120), IM_COL32(143, 152, 160, 255), "[exit code 0]");
    };
    SDL_Surface* before = frame(body);
    SDL_Surface* after = frame(body, true);
    ASSERT_TRUE(before && after);
    EXPECT_EQ(untextured_runs, 4) << "the opaque gradient, the shade with the first band, the opaque band's inside, its edge";
    int textured = 0;
    for (const ImDrawCmd& c : ImGui::GetBackgroundDrawList()->CmdBuffer) textured += !c.UserCallback && c.GetTexID() != ImTextureID_Invalid;
    EXPECT_EQ(textured, 2) << "the first texts with the small fill between them, the last text";
    // OpenGL blends both ways alike; SDL's own renderer rounds its plain
    // fills a little differently from its textured ones.
    EXPECT_LE(worst_difference(before, after), std::string(GetParam()) == "software" ? 2 : 0);
    SDL_DestroySurface(before);
    SDL_DestroySurface(after);
}

TEST_P(Layers, CachedPictureMatchesTheDirectOneAndIsDrawnOncePerKey) {
    SDL_Surface* direct = frame([&](ImDrawList* dl) {
        EXPECT_EQ(layer_texture(layer, "a", W, H, [](ImDrawList*) {}), nullptr) << "the first frame waits for a layer";
        scene(dl, ImVec2(0, 0));
    });
    auto cached_frame = [&](const std::string& key) {
        return frame([&](ImDrawList* dl) {
            SDL_Texture* t = layer_texture(layer, key, W, H, [](ImDrawList* l) { scene(l, ImVec2(0, 0)); });
            ASSERT_NE(t, nullptr);
            dl->AddImage(ImTextureRef(reinterpret_cast<ImTextureID>(t)), ImVec2(0, 0), ImVec2(W, H));
        });
    };
    SDL_Surface* cached = cached_frame("a");
    ASSERT_TRUE(direct && cached);
    EXPECT_LE(worst_difference(direct, cached), 2) << "the cached layer looks different";
    SDL_DestroySurface(direct);
    SDL_DestroySurface(cached);

    for (const char* key : {"a", "a", "b", "b", "a"}) SDL_DestroySurface(cached_frame(key));
    EXPECT_EQ(layer.draws, 3) << "drawn once per change of key";
    release_layer(layer);
    SDL_DestroySurface(cached_frame("a"));
    EXPECT_EQ(layer.draws, 4) << "a released layer is drawn again";
}

TEST(Gradient, GoesOnlyWhereNoOpaqueShapeLies) {
    // Header, footer and a banner short of the scroll bar, as the Play page
    // lays them; pixels whose centres a shape holds are its own.
    const std::vector<PixelRect> covered = {pixels_filled(ImVec4(0, 0, 1280, 64), 1),
                                            pixels_filled(ImVec4(0, 744, 1280, 800), 1),
                                            pixels_filled(ImVec4(0, 64, 1270, 312.4f), 1)};
    EXPECT_EQ(uncovered(1280, 800, covered),
              (std::vector<PixelRect>{{1270, 64, 1280, 312}, {0, 312, 1280, 744}}));
    EXPECT_EQ(pixels_filled(ImVec4(0, 70.4f, 10, 80), 2), (PixelRect{0, 141, 20, 160})) << "a high-density display";
    EXPECT_EQ(uncovered(100, 50, {}), (std::vector<PixelRect>{{0, 0, 100, 50}}));
    EXPECT_TRUE(uncovered(100, 50, {{-5, -5, 200, 60}}).empty());
}

// Mesa's software OpenGL threads race among themselves under ThreadSanitizer;
// that renderer is checked in the other builds.
#if defined(__SANITIZE_THREAD__)
INSTANTIATE_TEST_SUITE_P(Renderers, Layers, ::testing::Values("software"));
#else
INSTANTIATE_TEST_SUITE_P(Renderers, Layers, ::testing::Values("software", "opengl"));
#endif

}  // namespace
