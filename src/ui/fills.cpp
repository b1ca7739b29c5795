#include "ui/fills.h"

#include <cmath>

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

// Whether cmd's indices all name vertices of the list.
bool indices_in_range(const ImDrawList& list, const ImDrawCmd& cmd) {
    if (cmd.IdxOffset + cmd.ElemCount > static_cast<unsigned>(list.IdxBuffer.Size) ||
        cmd.VtxOffset > static_cast<unsigned>(list.VtxBuffer.Size))
        return false;
    const long vertices = list.VtxBuffer.Size - static_cast<long>(cmd.VtxOffset);
    for (unsigned i = 0; i < cmd.ElemCount; ++i)
        if (list.IdxBuffer.Data[cmd.IdxOffset + i] >= vertices) return false;
    return true;
}

}  // namespace

int untexture_fills(ImDrawList& list, ImVec2 white_uv) {
    int runs = 0;
    ImVector<ImDrawCmd> out;
    out.reserve(list.CmdBuffer.Size);
    for (const ImDrawCmd& cmd : list.CmdBuffer) {
        if (cmd.UserCallback || cmd.GetTexID() == ImTextureID_Invalid || !indices_in_range(list, cmd)) {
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
        const unsigned count = cmd.ElemCount - cmd.ElemCount % 3;
        for (unsigned i = 0; i < count;) {
            unsigned j = i;
            float area = 0;
            for (float a; j < count && (a = fill_area(list, cmd, j, white_uv)) >= 0; j += 3) area += a;
            if (j > i && area >= MIN_UNTEXTURED_AREA) {
                part(i, false);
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
