// The two routines where watermark pixels meet frame pixels.
#pragma once

#include "layers/WorkBitmap.h"

namespace qv {

enum BlendMode : int {
    BlendNormal = 0,
    BlendLinearDodge = 1,
    BlendLinearBurn = 2,
    BlendMultiply = 3,
    BlendScreen = 4,
    BlendLighten = 5,
    BlendDarken = 6,
    BlendExclusion = 7,
    BlendDifference = 8,
};

// Places picture P with mask M (same size) on frame F with its top-left pixel at (X, Y).
void MaskedBlit(const WorkBitmap& P, const WorkBitmap& M, WorkBitmap& F, int Mode, int Opacity,
                int X, int Y);

// Same with a rotation by Angle degrees (counter-clockwise on the frame) and bilinear sampling.
void RotatedMaskedBlit(const WorkBitmap& P, const WorkBitmap& M, WorkBitmap& F, int Mode,
                       bool Centred, double Angle, int Opacity, int X, int Y);

}  // namespace qv
