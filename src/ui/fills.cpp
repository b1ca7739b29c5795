#include "ui/fills.h"

#include <SDL3/SDL.h>
#include <algorithm>
#include <cmath>
#include <imgui_impl_sdlrenderer3.h>
#include <imgui_internal.h>

namespace {

// The pixels triangle t of cmd covers when it is filled from the white
// pixel; negative when it samples the texture anywhere else (a glyph, an
// image, an anti-aliased line).
float fill_area(const ImDrawList& list, const ImDrawCmd& cmd, unsigned t, ImVec2 white) {
    const ImDrawIdx* idx = list.IdxBuffer.Data + cmd.IdxOffset + t;
    const ImDrawVert* vtx = list.VtxBuffer.Data + cmd.VtxOffset;
    for (int k = 0; k < 3; ++k)
        if (vtx[idx[k]].uv.x != white.x || vtx[idx[k]].uv.y != white.y) return -1;
    const ImVec2 a = vtx[idx[0]].pos, b = vtx[idx[1]].pos, c = vtx[idx[2]].pos;
    return std::fabs((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x)) / 2;
}

// Whether cmd's indices lie within the list (its vertices are the GUI's own).
bool in_list(const ImDrawList& list, const ImDrawCmd& cmd) {
    return cmd.IdxOffset + cmd.ElemCount <= static_cast<unsigned>(list.IdxBuffer.Size) &&
           cmd.VtxOffset <= static_cast<unsigned>(list.VtxBuffer.Size);
}

// Whether triangle t of cmd is wholly opaque: drawn over anything, it
// leaves its own colour whatever the blend mode.
bool opaque(const ImDrawList& list, const ImDrawCmd& cmd, unsigned t) {
    const ImDrawIdx* idx = list.IdxBuffer.Data + cmd.IdxOffset + t;
    const ImDrawVert* vtx = list.VtxBuffer.Data + cmd.VtxOffset;
    for (int k = 0; k < 3; ++k)
        if (((vtx[idx[k]].col >> IM_COL32_A_SHIFT) & 0xFF) != 0xFF) return false;
    return true;
}

// The end of the run of fills from triangle i on (with opaque_only, of
// opaque ones), and its area.
unsigned run_end(const ImDrawList& list, const ImDrawCmd& cmd, unsigned i, unsigned end, ImVec2 white, bool opaque_only,
                 float& area) {
    area = 0;
    for (float a; i < end && (!opaque_only || opaque(list, cmd, i)) && (a = fill_area(list, cmd, i, white)) >= 0; i += 3)
        area += a;
    return i;
}

// Blending an opaque fill reads every pixel beneath it for nothing: the
// renderer draws such runs with blending off, between these two callbacks
// (the GUI backend's renderer state names the renderer while it draws).
void set_blend(SDL_BlendMode mode) {
    auto* st = static_cast<ImGui_ImplSDLRenderer3_RenderState*>(ImGui::GetPlatformIO().Renderer_RenderState);
    if (st && st->Renderer) SDL_SetRenderDrawBlendMode(st->Renderer, mode);
}
void blend_off(const ImDrawList*, const ImDrawCmd*) { set_blend(SDL_BLENDMODE_NONE); }
void blend_on(const ImDrawList*, const ImDrawCmd*) { set_blend(SDL_BLENDMODE_BLEND); }

}  // namespace

int untexture_fills(ImDrawList& list, ImVec2 white_uv) {
    int runs = 0;
    ImVector<ImDrawCmd> out;
    out.reserve(list.CmdBuffer.Size);
    for (const ImDrawCmd& cmd : list.CmdBuffer) {
        // Before the backend's first upload a texture has no id yet: the
        // reference itself tells whether the command samples one.
        const bool textured = cmd.TexRef._TexData != nullptr || cmd.TexRef._TexID != ImTextureID_Invalid;
        if (cmd.UserCallback || !textured || !in_list(list, cmd)) {
            out.push_back(cmd);
            continue;
        }
        // The parts [start, end) of cmd's indices, in their order.
        unsigned start = 0;
        auto part = [&](unsigned end, bool plain) {
            if (end <= start) return;
            ImDrawCmd p = cmd;
            p.IdxOffset = cmd.IdxOffset + start;
            p.ElemCount = end - start;
            if (plain) {
                p.TexRef = ImTextureRef();
                ++runs;
            }
            out.push_back(p);
            start = end;
        };
        auto callback = [&](ImDrawCallback call) {
            ImDrawCmd c = cmd;
            c.ElemCount = 0;
            c.UserCallback = call;
            out.push_back(c);
        };
        const unsigned count = cmd.ElemCount - cmd.ElemCount % 3;
        for (unsigned i = 0; i < count;) {
            float area = 0;
            const unsigned j = run_end(list, cmd, i, count, white_uv, false, area);
            if (area >= MIN_UNTEXTURED_AREA) {
                part(i, false);
                for (unsigned k = i; k < j;) {
                    const unsigned m = run_end(list, cmd, k, j, white_uv, true, area);
                    if (area >= MIN_UNTEXTURED_AREA) {
                        part(k, true);
                        callback(blend_off);
                        part(m, true);
                        callback(blend_on);
                    }
                    k = m > k ? m : k + 3;
                }
                part(j, true);
            }
            i = j > i ? j : i + 3;
        }
        part(cmd.ElemCount, false);
    }
    list.CmdBuffer.swap(out);
    return runs;
}

void untexture_fills(ImDrawData* data, ImVec2 white_uv) {
    if (!data) return;
    for (ImDrawList* list : data->CmdLists) untexture_fills(*list, white_uv);
}

std::vector<ImVec4> g_opaque_covers;

void cover_opaque(ImVec2 min, ImVec2 max) {
    if (ImGui::GetCurrentContext() && ImGui::GetCurrentWindowRead()) {
        const ImVec2 a = ImGui::GetWindowDrawList()->GetClipRectMin(), b = ImGui::GetWindowDrawList()->GetClipRectMax();
        min = ImVec2(std::max(min.x, a.x), std::max(min.y, a.y));
        max = ImVec2(std::min(max.x, b.x), std::min(max.y, b.y));
    }
    if (min.x < max.x && min.y < max.y) g_opaque_covers.emplace_back(min.x, min.y, max.x, max.y);
}

PixelRect pixels_filled(ImVec4 shape, float k) {
    // Pixel i's centre is i + 0.5: it is filled when min <= i + 0.5 < max.
    auto first = [&](float v) { return static_cast<int>(std::ceil(v * k - 0.5f)); };
    return {first(shape.x), first(shape.y), first(shape.z), first(shape.w)};
}

std::vector<PixelRect> uncovered(int w, int h, const std::vector<PixelRect>& covered) {
    std::vector<int> ys = {0, h};
    for (const PixelRect& c : covered)
        for (int y : {c.y0, c.y1})
            if (y > 0 && y < h) ys.push_back(y);
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
    std::vector<PixelRect> out;
    for (size_t i = 0; i + 1 < ys.size(); ++i) {
        const int y0 = ys[i], y1 = ys[i + 1];
        // The covered spans of this band, left to right.
        std::vector<std::pair<int, int>> spans;
        for (const PixelRect& c : covered)
            if (c.y0 <= y0 && c.y1 >= y1 && c.x0 < c.x1) spans.emplace_back(std::max(c.x0, 0), std::min(c.x1, w));
        std::sort(spans.begin(), spans.end());
        int x = 0;
        for (const auto& [a, b] : spans) {
            if (a > x) out.push_back({x, y0, a, y1});
            x = std::max(x, b);
        }
        if (x < w) out.push_back({x, y0, w, y1});
    }
    return out;
}
