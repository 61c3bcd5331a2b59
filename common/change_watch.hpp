// What a cache of look-ups needs to see every change the look-ups would see:
// a count of the events on the dicts it watches, and the types' version tags.
#pragma once

#include "module_frame.hpp"

#include <cstdint>

namespace frame {

// Counts every change to the dicts it watches (an item set, deleted or
// cleared, the dict cloned or freed). The count is read before the look-ups
// it guards, so a change made while they run is seen too.
class DictChanges {
public:
    // Watches `dict` from now on; false when the interpreter has no dict
    // watcher left, and then nothing may be cached.
    bool watch(PyObject *dict) noexcept {
        if (watcher_ == kNone) return false;
        if (watcher_ == kUnset) {
            watcher_ = PyDict_AddWatcher(count_event);
            if (watcher_ < 0) {
                PyErr_Clear();
                watcher_ = kNone;
                return false;
            }
        }
        if (PyDict_Watch(watcher_, dict) == 0) return true;
        PyErr_Clear();
        return false;
    }

    static std::uint64_t count() noexcept { return events_; }

private:
    static constexpr int kUnset = -1, kNone = -2;

    static int count_event(PyDict_WatchEvent, PyObject *, PyObject *, PyObject *) noexcept {
        ++events_;
        return 0;
    }

    static inline std::uint64_t events_ = 0;
    int watcher_ = kUnset;
};

// The type's version tag, assigned now if it has none; 0 when none can be.
// A change to the type or to any of its bases (an attribute set, its bases
// replaced) takes the tag away, and tags are never given out twice.
inline unsigned int type_version(PyTypeObject *type) noexcept {
    if ((type->tp_flags & Py_TPFLAGS_VALID_VERSION_TAG) == 0 && !PyUnstable_Type_AssignVersionTag(type)) return 0;
    return type->tp_version_tag;
}

inline bool type_unchanged(PyTypeObject *type, unsigned int version) noexcept {
    return version != 0 && (type->tp_flags & Py_TPFLAGS_VALID_VERSION_TAG) != 0 && type->tp_version_tag == version;
}

}  // namespace frame
