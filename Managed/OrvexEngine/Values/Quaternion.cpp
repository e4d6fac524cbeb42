/*
 * Implements rotations and 4x4 matrices for scripts, partly here and partly in engine natives.
 * Inverses, transposition, Euler conversion, TRS and the projections go through InternalCall,
 * while products, point transforms, hashing, comparison and text output are computed in place.
 * Matrix elements are stored column by column: the element at a row and column has index row + 4 *
 * column, and the accessors, the product and the text output rely on it. Access by a caller's
 * index is checked in get_Item and set_Item; loops with fixed bounds may read Elements() directly.
 */
#include "Managed/OrvexEngine/Values/Quaternion.h"

#include "Managed/OrvexEngine/Values/InternalCall.h"
#include "Managed/OrvexEngine/Values/ValueConventions.h"
#include "Platform/Moxtar/Format.h"

namespace OrvexEngine
{
using Values::FloatEquals;
using Values::FloatHash;
using Values::ShiftLeft;

namespace
{
// Pi / 180 and its reciprocal 180 / pi, in single precision.
constexpr float kDegreesToRadians = 0.0174532924f;
constexpr float kRadiansToDegrees = 57.2957802f;
} // namespace

Quaternion Quaternion::Inverse(Quaternion q)
{
    const auto native = InternalCall<"OrvexEngine.Quaternion::INTERNAL_CALL_Inverse(OrvexEngine.Quaternion&)",
                                     Quaternion(const Quaternion&)>();
    return native(q);
}

System::String* Quaternion::ToString() const
{
    return Moxtar::Format(Values::FourComponentFormat(), x, y, z, w);
}

Vector3 Quaternion::get_eulerAngles() const
{
    // The natives work in radians and scripts in degrees, so the conversion happens on this side:
    // pi / 2 comes out as about 90. Euler does the reverse before its call.
    return Internal_ToEulerRad(*this) * kRadiansToDegrees;
}

Quaternion Quaternion::Euler(float x, float y, float z)
{
    return Internal_FromEulerRad(Vector3{x, y, z} * kDegreesToRadians);
}

Vector3 Quaternion::Internal_ToEulerRad(Quaternion q)
{
    const auto native =
        InternalCall<"OrvexEngine.Quaternion::INTERNAL_CALL_Internal_ToEulerRad(OrvexEngine.Quaternion&)",
                     Vector3(const Quaternion&)>();
    return native(q);
}

Quaternion Quaternion::Internal_FromEulerRad(Vector3 euler)
{
    const auto native =
        InternalCall<"OrvexEngine.Quaternion::INTERNAL_CALL_Internal_FromEulerRad(OrvexEngine.Vector3&)",
                     Quaternion(const Vector3&)>();
    return native(euler);
}

int32_t Quaternion::GetHashCode() const
{
    // The different shifts make the position of a component count. With a plain exclusive or, four
    // equal components would cancel out to 0.
    return FloatHash(x) ^ ShiftLeft(FloatHash(y), 2) ^ (FloatHash(z) >> 2) ^ (FloatHash(w) >> 1);
}

bool Quaternion::Equals(System::Object* other) const
{
    // The type is tested first, because Unbox then reads the object as a Quaternion.
    if (!Values::IsBoxed<Quaternion>(other))
        return false;
    const Quaternion q = Moxtar::Unbox<Quaternion>(other);
    // Compares components, not rotations: q and -q turn a vector the same way but are unequal
    // here.
    return FloatEquals(x, q.x) && FloatEquals(y, q.y) && FloatEquals(z, q.z) && FloatEquals(w, q.w);
}

Vector3 Quaternion::op_Multiply(Quaternion q, Vector3 v)
{
    // Expands the unit quaternion into a rotation matrix. The doubling is done once here, so that
    // xx below means 2 * x * x and wz means 2 * w * z. A quarter turn about z has z = w = 0.7071,
    // so zz and wz are 1, and (1, 0, 0) becomes (0, 1, 0).
    const float tx = q.x * 2.0f;
    const float ty = q.y * 2.0f;
    const float tz = q.z * 2.0f;
    const float xx = q.x * tx;
    const float yy = q.y * ty;
    const float zz = q.z * tz;
    const float xy = q.x * ty;
    const float xz = q.x * tz;
    const float yz = q.y * tz;
    const float wx = q.w * tx;
    const float wy = q.w * ty;
    const float wz = q.w * tz;
    return {(1.0f - (yy + zz)) * v.x + (xy - wz) * v.y + (xz + wy) * v.z,
            (xy + wz) * v.x + (1.0f - (xx + zz)) * v.y + (yz - wx) * v.z,
            (xz - wy) * v.x + (yz + wx) * v.y + (1.0f - (xx + yy)) * v.z};
}

float Matrix4x4::get_Item(int32_t index) const
{
    // GetColumn and GetRow have no check of their own and rely on this one: GetColumn(4) asks for
    // element 16 and raises.
    if (index < 0 || index > 15)
        Values::ThrowIndexOutOfRange(u"Matrix4x4 element index out of range."_s);
    return Elements()[index];
}

void Matrix4x4::set_Item(int32_t index, float value)
{
    if (index < 0 || index > 15)
        Values::ThrowIndexOutOfRange(u"Matrix4x4 element index out of range."_s);
    Elements()[index] = value;
}

int32_t Matrix4x4::GetHashCode() const
{
    // Mixes the four column hashes with the same shifts that Quaternion uses for its components.
    return GetColumn(0).GetHashCode() ^ ShiftLeft(GetColumn(1).GetHashCode(), 2) ^ (GetColumn(2).GetHashCode() >> 2) ^
           (GetColumn(3).GetHashCode() >> 1);
}

bool Matrix4x4::Equals(System::Object* other) const
{
    if (!Values::IsBoxed<Matrix4x4>(other))
        return false;
    const Matrix4x4 m = Moxtar::Unbox<Matrix4x4>(other);
    for (int32_t i = 0; i < 16; ++i)
        if (!FloatEquals(Elements()[i], m.Elements()[i]))
            return false;
    return true;
}

Matrix4x4 Matrix4x4::Inverse(Matrix4x4 m)
{
    const auto native = InternalCall<"OrvexEngine.Matrix4x4::INTERNAL_CALL_Inverse(OrvexEngine.Matrix4x4&)",
                                     Matrix4x4(const Matrix4x4&)>();
    return native(m);
}

Matrix4x4 Matrix4x4::Transpose(Matrix4x4 m)
{
    const auto native = InternalCall<"OrvexEngine.Matrix4x4::INTERNAL_CALL_Transpose(OrvexEngine.Matrix4x4&)",
                                     Matrix4x4(const Matrix4x4&)>();
    return native(m);
}

// inMatrix is a copy, so dest may be the very matrix the caller passes in. The returned flag is
// the native's own answer.
bool Matrix4x4::Invert(Matrix4x4 inMatrix, Matrix4x4& dest)
{
    const auto native =
        InternalCall<"OrvexEngine.Matrix4x4::INTERNAL_CALL_Invert(OrvexEngine.Matrix4x4&,OrvexEngine.Matrix4x4&)",
                     bool(const Matrix4x4&, Matrix4x4&)>();
    return native(inMatrix, dest);
}

bool Matrix4x4::get_isIdentity() const
{
    // The matrix is passed by reference as the instance, which the empty parameter list in the
    // name does not mention.
    const auto native = InternalCall<"OrvexEngine.Matrix4x4::get_isIdentity()", bool(const Matrix4x4&)>();
    return native(*this);
}

Vector4 Matrix4x4::GetColumn(int32_t i) const
{
    // Column i fills four neighbouring elements: column 2 is 8, 9, 10 and 11.
    return {get_Item(4 * i), get_Item(4 * i + 1), get_Item(4 * i + 2), get_Item(4 * i + 3)};
}

Vector4 Matrix4x4::GetRow(int32_t i) const
{
    // Elements of a row lie four apart: row 1 is 1, 5, 9 and 13.
    return {get_Item(i), get_Item(i + 4), get_Item(i + 8), get_Item(i + 12)};
}

void Matrix4x4::SetColumn(int32_t i, Vector4 v)
{
    set_Item(4 * i, v.x);
    set_Item(4 * i + 1, v.y);
    set_Item(4 * i + 2, v.z);
    set_Item(4 * i + 3, v.w);
}

void Matrix4x4::SetRow(int32_t i, Vector4 v)
{
    set_Item(i, v.x);
    set_Item(i + 4, v.y);
    set_Item(i + 8, v.z);
    set_Item(i + 12, v.w);
}

Vector3 Matrix4x4::MultiplyPoint(Vector3 p) const
{
    const Vector3 q = MultiplyPoint3x4(p);
    // The bottom row gives the w to divide by. With a bottom row of (0, 0, 1, 0) and p.z = 4, the
    // result is scaled by 0.25. For a bottom row of (0, 0, 0, 1) w is 1, and MultiplyPoint3x4
    // gives the same point without the division.
    const float inverseW = 1.0f / (m30 * p.x + m31 * p.y + m32 * p.z + m33);
    return q * inverseW;
}

Vector3 Matrix4x4::MultiplyPoint3x4(Vector3 p) const
{
    return {m00 * p.x + m01 * p.y + m02 * p.z + m03, m10 * p.x + m11 * p.y + m12 * p.z + m13,
            m20 * p.x + m21 * p.y + m22 * p.z + m23};
}

// Leaves out the fourth column, so a direction is turned and scaled but not moved.
Vector3 Matrix4x4::MultiplyVector(Vector3 v) const
{
    return {m00 * v.x + m01 * v.y + m02 * v.z, m10 * v.x + m11 * v.y + m12 * v.z, m20 * v.x + m21 * v.y + m22 * v.z};
}

Matrix4x4 Matrix4x4::Scale(Vector3 v)
{
    // The braces zero all sixteen elements, so just the diagonal remains to be set.
    Matrix4x4 m{};
    m.m00 = v.x;
    m.m11 = v.y;
    m.m22 = v.z;
    m.m33 = 1.0f;
    return m;
}

Matrix4x4 Matrix4x4::get_identity()
{
    return Scale(Vector3::get_one());
}

Matrix4x4 Matrix4x4::TRS(Vector3 pos, Quaternion q, Vector3 s)
{
    // The two adjacent literals join into one lookup name, so no space may slip in at the break.
    const auto native =
        InternalCall<"OrvexEngine.Matrix4x4::INTERNAL_CALL_TRS(OrvexEngine.Vector3&,OrvexEngine.Quaternion&,"
                     "OrvexEngine.Vector3&)",
                     Matrix4x4(const Vector3&, const Quaternion&, const Vector3&)>();
    return native(pos, q, s);
}

namespace
{
System::String* MatrixFormat()
{
    // Sixteen placeholders in reading order, four to a line, each with five decimals. Arguments
    // must therefore arrive row by row, not in storage order.
    return u"{0:F5}\t{1:F5}\t{2:F5}\t{3:F5}\n{4:F5}\t{5:F5}\t{6:F5}\t{7:F5}\n{8:F5}\t{9:F5}\t{10:F5}\t{11:F5}\n"
           u"{12:F5}\t{13:F5}\t{14:F5}\t{15:F5}\n"_s;
}
} // namespace

System::String* Matrix4x4::ToString() const
{
    auto* elements = Moxtar::Array<System::Object*>::New(16);
    // i counts in reading order while storage runs by column: i = 6 is row 1, column 2, which is
    // storage element 9.
    for (int32_t i = 0; i < 16; ++i)
        (*elements)[i] = Moxtar::Box(GetRow(i / 4).get_Item(i % 4));
    return StringUtil::Format(MatrixFormat(), elements);
}

System::String* Matrix4x4::ToString(System::String* format) const
{
    float rowOrder[16];
    for (int32_t i = 0; i < 16; ++i)
        rowOrder[i] = GetRow(i / 4).get_Item(i % 4);
    // The caller's format goes to FormatComponents, while MatrixFormat still supplies the tabs and
    // line breaks.
    return StringUtil::Format(MatrixFormat(), Values::FormatComponents(rowOrder, 16, format));
}

Matrix4x4 Matrix4x4::Ortho(float left, float right, float bottom, float top, float zNear, float zFar)
{
    const auto native =
        InternalCall<"OrvexEngine.Matrix4x4::Ortho(System.Single,System.Single,System.Single,System.Single,"
                     "System.Single,System.Single)",
                     Matrix4x4(float, float, float, float, float, float)>();
    return native(left, right, bottom, top, zNear, zFar);
}

Matrix4x4 Matrix4x4::Perspective(float fov, float aspect, float zNear, float zFar)
{
    const auto native =
        InternalCall<"OrvexEngine.Matrix4x4::Perspective(System.Single,System.Single,System.Single,System.Single)",
                     Matrix4x4(float, float, float, float)>();
    return native(fov, aspect, zNear, zFar);
}

Matrix4x4 Matrix4x4::op_Multiply(const Matrix4x4& a, const Matrix4x4& b)
{
    // A separate result keeps a and b intact while they are read, even when both name the same
    // matrix. It can start unset, since the loops write all sixteen elements. Row 1, column 2 is
    // element 9, made from elements 1, 5, 9, 13 of a and 8 to 11 of b.
    Matrix4x4 result;
    for (int32_t row = 0; row < 4; ++row)
        for (int32_t column = 0; column < 4; ++column)
            result.Elements()[row + column * 4] = a.Elements()[row] * b.Elements()[column * 4] +
                                                  a.Elements()[row + 4] * b.Elements()[column * 4 + 1] +
                                                  a.Elements()[row + 8] * b.Elements()[column * 4 + 2] +
                                                  a.Elements()[row + 12] * b.Elements()[column * 4 + 3];
    return result;
}

Vector4 Matrix4x4::op_Multiply(const Matrix4x4& m, Vector4 v)
{
    // All four rows count and nothing is divided by w: a w of 1 adds the translation column, a w
    // of 0 leaves it out.
    return {
        m.m00 * v.x + m.m01 * v.y + m.m02 * v.z + m.m03 * v.w, m.m10 * v.x + m.m11 * v.y + m.m12 * v.z + m.m13 * v.w,
        m.m20 * v.x + m.m21 * v.y + m.m22 * v.z + m.m23 * v.w, m.m30 * v.x + m.m31 * v.y + m.m32 * v.z + m.m33 * v.w};
}

bool Matrix4x4::op_Equality(const Matrix4x4& a, const Matrix4x4& b)
{
    // Relies on Vector4's equality column by column, whereas Equals uses FloatEquals on each
    // element, so a change to one comparison does not reach the other.
    for (int32_t i = 0; i < 4; ++i)
        if (!Vector4::op_Equality(a.GetColumn(i), b.GetColumn(i)))
            return false;
    return true;
}

static const auto s_QuaternionClass = Moxtar::ClassBuilder<Quaternion>("OrvexEngine.dll", "OrvexEngine", "Quaternion")
                                          .Field("x", &Quaternion::x)
                                          .Field("y", &Quaternion::y)
                                          .Field("z", &Quaternion::z)
                                          .Field("w", &Quaternion::w);

// The lambda lets the field list span several statements while the result is still a constant set
// once. The fields are listed in storage order, column by column.
static const auto s_Matrix4x4Class = [] {
    Moxtar::ClassBuilder<Matrix4x4> builder("OrvexEngine.dll", "OrvexEngine", "Matrix4x4");
    builder.Field("m00", &Matrix4x4::m00).Field("m10", &Matrix4x4::m10).Field("m20", &Matrix4x4::m20);
    builder.Field("m30", &Matrix4x4::m30).Field("m01", &Matrix4x4::m01).Field("m11", &Matrix4x4::m11);
    builder.Field("m21", &Matrix4x4::m21).Field("m31", &Matrix4x4::m31).Field("m02", &Matrix4x4::m02);
    builder.Field("m12", &Matrix4x4::m12).Field("m22", &Matrix4x4::m22).Field("m32", &Matrix4x4::m32);
    builder.Field("m03", &Matrix4x4::m03).Field("m13", &Matrix4x4::m13).Field("m23", &Matrix4x4::m23);
    builder.Field("m33", &Matrix4x4::m33);
    return builder.Get();
}();
} // namespace OrvexEngine
