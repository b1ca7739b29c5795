#pragma once
// How a frame's plain fills reach the renderer. The GUI draws every shape
// from the font atlas's white pixel, so each pixel of a row band, a card or
// the header costs a filtered texture lookup; on the renderers the launcher
// meets without a GPU (Mesa's llvmpipe behind OpenGL, SDL's own) that lookup
// is most of a page's frame. The white pixel times a colour is that colour:
// drawn without a texture, a fill covers the same pixels in the same colours
// at a fraction of the cost.
#include <imgui.h>

#include <vector>

// Splits the list's commands so that each run of triangles filled from the
// white pixel (at uv white_uv) covering at least MIN_UNTEXTURED_AREA pixels
// is a command of its own without a texture; smaller runs stay with the text
// around them, since every command costs the renderer a call. The vertices,
// the indices and their order stay as they are. Returns the number of runs
// split off. Runs of wholly opaque fills as large are drawn with blending off
// (a callback before and after them), since their pixels replace what lies
// beneath anyway. The renderer's draw blend mode must be SDL_BLENDMODE_BLEND
// when the list is drawn: a fill without a texture blends by it.
inline constexpr float MIN_UNTEXTURED_AREA = 2000;
int untexture_fills(ImDrawList& list, ImVec2 white_uv);
// Every list of a frame, between ImGui::Render() and drawing it.
void untexture_fills(ImDrawData* data, ImVec2 white_uv);

// The window's gradient is painted first and mostly covered: where the frame
// lays an opaque shape (the header and footer bars, the Play page's banner)
// it is left out, so those pixels are drawn once.
// The frame's opaque shapes so far, screen coordinates; the frame loop
// clears the list before drawing a frame. Main thread only.
extern std::vector<ImVec4> g_opaque_covers;
// Records [min, max) as covered, within the current window's clip rect.
void cover_opaque(ImVec2 min, ImVec2 max);

// A rectangle of whole output pixels, [x0, x1) x [y0, y1).
struct PixelRect {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool operator==(const PixelRect&) const = default;
};
// The pixels a shape [min, max) fills (those whose centres it holds), with k
// output pixels to the unit.
PixelRect pixels_filled(ImVec4 shape, float k);
// What the covered rectangles leave of a w x h picture, in horizontal bands.
std::vector<PixelRect> uncovered(int w, int h, const std::vector<PixelRect>& covered);
