// Affine matrix composition and inversion.
#include "player/raster/raster.h"

#include <cmath>

namespace player::raster {

// Composes and inverts affine maps of the form x' = a x + c y + tx, y' = b x + d y + ty; in a
// product the right operand acts first.
Matrix operator*(const Matrix& o, const Matrix& i) {
    Matrix r;
    r.a = o.a * i.a + o.c * i.b;
    r.b = o.b * i.a + o.d * i.b;
    r.c = o.a * i.c + o.c * i.d;
    r.d = o.b * i.c + o.d * i.d;
    // The inner offset passes through the outer map: scale 2 with tx 10 after tx 5 gives 20.
    r.tx = o.a * i.tx + o.c * i.ty + o.tx;
    r.ty = o.b * i.tx + o.d * i.ty + o.ty;
    return r;
}

bool invert(const Matrix& m, Matrix& inv) {
    // Doubles: movie matrices mix 1/20-pixel scales with 16384-unit gradient squares.
    const double det = double(m.a) * m.d - double(m.b) * m.c;
    if (!std::isfinite(det) || std::fabs(det) < 1e-12) return false;
    const double id = 1.0 / det;
    const double a = m.d * id, b = -m.b * id, c = -m.c * id, d = m.a * id;
    const double tx = -(a * m.tx + c * m.ty), ty = -(b * m.tx + d * m.ty);
    inv = {float(a), float(b), float(c), float(d), float(tx), float(ty)};
    // Narrowing to float can overflow, and inv is already written then, so callers must ignore it
    // on false.
    return std::isfinite(inv.a) && std::isfinite(inv.b) && std::isfinite(inv.c) && std::isfinite(inv.d) &&
           std::isfinite(inv.tx) && std::isfinite(inv.ty);
}

}  // namespace player::raster
