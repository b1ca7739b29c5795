#pragma once
// How a frame's plain fills reach the renderer. The GUI draws every shape
// from the font atlas's white pixel, so each pixel of a row band, a card or
// the header costs a filtered texture lookup; on the renderers the launcher
// meets without a GPU (Mesa's llvmpipe behind OpenGL, SDL's own) that lookup
// is most of a page's frame. The white pixel times a colour is that colour:
// drawn without a texture, a fill covers the same pixels in the same colours
// at a fraction of the cost.
#include <imgui.h>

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
