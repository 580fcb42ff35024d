#include "gui/gtk/KeyTranslation.h"

#include <gdk/gdk.h>

#include <algorithm>
#include <iterator>

namespace VCtrl {

namespace {

struct KeyvalCode {
    unsigned keyval;
    int code;
};

// Editing, navigation and function keys. The keypad's navigation keys (what the keypad types
// with Num Lock off) give the codes of the keys they stand for.
constexpr KeyvalCode kNamedKeys[] = {
    {GDK_KEY_BackSpace, 8},   {GDK_KEY_Clear, 8},      {GDK_KEY_Tab, 9},           {GDK_KEY_ISO_Left_Tab, 9},
    {GDK_KEY_KP_Tab, 9},      {GDK_KEY_Return, 13},    {GDK_KEY_Escape, 27},       {GDK_KEY_space, 32},
    {GDK_KEY_KP_Space, 32},   {GDK_KEY_Up, 38},        {GDK_KEY_Down, 40},         {GDK_KEY_Left, 37},
    {GDK_KEY_Right, 39},      {GDK_KEY_KP_Up, 38},     {GDK_KEY_KP_Down, 40},      {GDK_KEY_KP_Left, 37},
    {GDK_KEY_KP_Right, 39},   {GDK_KEY_Delete, 46},    {GDK_KEY_KP_Delete, 46},    {GDK_KEY_Home, 36},
    {GDK_KEY_KP_Home, 36},    {GDK_KEY_End, 35},       {GDK_KEY_KP_End, 35},       {GDK_KEY_Page_Up, 33},
    {GDK_KEY_KP_Page_Up, 33}, {GDK_KEY_Page_Down, 34}, {GDK_KEY_KP_Page_Down, 34}, {GDK_KEY_Insert, -1},
    {GDK_KEY_KP_Insert, -1},  {GDK_KEY_Pause, -1},     {GDK_KEY_Break, -1},        {GDK_KEY_Print, -1},
    {GDK_KEY_Sys_Req, -1},    {GDK_KEY_Select, -1},    {GDK_KEY_Help, -1},         {GDK_KEY_KP_Begin, -1},
};

// Keypad keys that type characters (Num Lock on). Multiply has no code; equals is not listed
// and gives its character's code. The separator is the decimal key of layouts that type a comma.
constexpr KeyvalCode kKeypadKeys[] = {
    {GDK_KEY_KP_Decimal, 190}, {GDK_KEY_KP_Separator, 190}, {GDK_KEY_KP_Multiply, -1},  {GDK_KEY_KP_Add, 107},
    {GDK_KEY_KP_Divide, 191},  {GDK_KEY_KP_Enter, 13},      {GDK_KEY_KP_Subtract, 109}, {GDK_KEY_KP_0, 96},
    {GDK_KEY_KP_1, 97},        {GDK_KEY_KP_2, 98},          {GDK_KEY_KP_3, 99},         {GDK_KEY_KP_4, 100},
    {GDK_KEY_KP_5, 101},       {GDK_KEY_KP_6, 102},         {GDK_KEY_KP_7, 103},        {GDK_KEY_KP_8, 104},
    {GDK_KEY_KP_9, 105},
};

constexpr int kFirstFunctionKeyCode = 112; // F1; F12 is 123

template <std::size_t N>
const KeyvalCode* Find(const KeyvalCode (&table)[N], unsigned keyval)
{
    const auto* found =
        std::find_if(std::begin(table), std::end(table), [keyval](const KeyvalCode& k) { return k.keyval == keyval; });
    return found == std::end(table) ? nullptr : found;
}

// The key's character, upper-cased when it is a letter; -1 when it types nothing or something
// outside ASCII (folding it onto its low seven bits would turn "é" into "I").
int CharacterCode(unsigned keyval)
{
    const gunichar c = gdk_keyval_to_unicode(keyval);
    if (c == 0 || c > 127)
        return -1;
    if (c >= 'a' && c <= 'z')
        return static_cast<int>(c - 'a' + 'A');
    return static_cast<int>(c);
}

} // namespace

int KeyFlagsFromState(unsigned state)
{
    int flags = 0;
    if (state & GDK_SHIFT_MASK)
        flags |= kKeyFlagShift;
    // Key events carry Super as the virtual modifier, pointer events only as the real Mod4.
    if (state & (GDK_SUPER_MASK | GDK_MOD4_MASK))
        flags |= kKeyFlagControl;
    if (state & GDK_MOD1_MASK)
        flags |= kKeyFlagOption;
    if (state & GDK_CONTROL_MASK)
        flags |= kKeyFlagCommand;
    return flags;
}

int KeyFlagOfModifierKey(unsigned keyval)
{
    switch (keyval) {
    case GDK_KEY_Shift_L:
    case GDK_KEY_Shift_R: return kKeyFlagShift;
    case GDK_KEY_Super_L:
    case GDK_KEY_Super_R: return kKeyFlagControl;
    case GDK_KEY_Alt_L:
    case GDK_KEY_Alt_R: return kKeyFlagOption;
    case GDK_KEY_Control_L:
    case GDK_KEY_Control_R: return kKeyFlagCommand;
    default: return 0;
    }
}

int KeyFlagsAfterModifierKey(unsigned state, unsigned keyval, bool pressed)
{
    const int flags = KeyFlagsFromState(state);
    const int flag = KeyFlagOfModifierKey(keyval);
    return pressed ? (flags | flag) : (flags & ~flag);
}

int KeyCodeFromKeyval(unsigned keyval)
{
    if (keyval >= GDK_KEY_F1 && keyval <= GDK_KEY_F12)
        return kFirstFunctionKeyCode + static_cast<int>(keyval - GDK_KEY_F1);
    if (const KeyvalCode* named = Find(kNamedKeys, keyval))
        return named->code;
    if (const KeyvalCode* keypad = Find(kKeypadKeys, keyval))
        return keypad->code;
    return CharacterCode(keyval);
}

} // namespace VCtrl
