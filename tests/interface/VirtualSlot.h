// The vtable slot of a virtual member function, read from its pointer-to-member.
//
// Under the Itanium C++ ABI (GCC and Clang on Linux) a pointer to a virtual member function
// holds 1 plus the byte offset of its entry in the vtable, and an adjustment of `this`; a
// pointer to a non-virtual function holds its (even) address instead.

#ifndef GNDECODER_TESTS_INTERFACE_VIRTUALSLOT_H_
#define GNDECODER_TESTS_INTERFACE_VIRTUALSLOT_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace gn::test {

inline constexpr std::ptrdiff_t kNotVirtual = -1;

template <typename Member>
std::ptrdiff_t VirtualSlot(Member member) {
    struct Representation {
        std::uintptr_t pointer;
        std::ptrdiff_t adjustment;
    };
    static_assert(sizeof(Member) == sizeof(Representation), "an Itanium pointer to member");
    Representation representation{};
    std::memcpy(&representation, &member, sizeof representation);
    if ((representation.pointer & 1u) == 0) {
        return kNotVirtual;
    }
    return static_cast<std::ptrdiff_t>((representation.pointer - 1) / sizeof(void*));
}

// The operations one class declares, in the order it must declare them.
struct SlotGroup {
    const char* owner;
    std::vector<std::ptrdiff_t> slots;
};

}  // namespace gn::test

#endif  // GNDECODER_TESTS_INTERFACE_VIRTUALSLOT_H_
