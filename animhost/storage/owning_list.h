// A circular doubly linked list with a sentinel that owns its elements. Elements derive from
// ListNode; destroying an element unlinks it from whatever list holds it, and destroying the list
// destroys every element still in it. Not thread-safe; one list per owner.
#pragma once

#include <cstddef>
#include <iterator>
#include <memory>
#include <type_traits>

namespace zarp::animhost {

class ListNode {
public:
    ListNode() noexcept = default;
    ListNode(const ListNode&) = delete;
    ListNode& operator=(const ListNode&) = delete;
    virtual ~ListNode() { unlink(); }

    bool isLinked() const noexcept { return next_ != this; }

private:
    template <typename T>
    friend class OwningList;

    void unlink() noexcept {
        prev_->next_ = next_;
        next_->prev_ = prev_;
        prev_ = next_ = this;
    }
    void insertBefore(ListNode& position) noexcept {
        unlink();
        prev_ = position.prev_;
        next_ = &position;
        position.prev_->next_ = this;
        position.prev_ = this;
    }

    ListNode* prev_ = this;
    ListNode* next_ = this;
};

template <typename T>
class OwningList {
    static_assert(std::is_base_of_v<ListNode, T>, "OwningList elements derive from ListNode");

public:
    class Iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using pointer = T*;
        using reference = T&;

        Iterator() = default;
        explicit Iterator(ListNode* node) : node_(node) {}
        T& operator*() const { return static_cast<T&>(*node_); }
        T* operator->() const { return static_cast<T*>(node_); }
        Iterator& operator++() {
            node_ = node_->next_;
            return *this;
        }
        Iterator operator++(int) {
            Iterator old = *this;
            ++*this;
            return old;
        }
        bool operator==(const Iterator& other) const = default;

    private:
        ListNode* node_ = nullptr;
    };

    OwningList() = default;
    OwningList(const OwningList&) = delete;
    OwningList& operator=(const OwningList&) = delete;
    ~OwningList() { clear(); }

    // Takes ownership and links the element at the end.
    T& append(std::unique_ptr<T> element) {
        T* raw = element.release();
        raw->insertBefore(sentinel_);
        return *raw;
    }

    // Unlinks an element of this list and hands ownership back without destroying it.
    std::unique_ptr<T> remove(T& element) noexcept {
        static_cast<ListNode&>(element).unlink();
        return std::unique_ptr<T>(&element);
    }

    T* first() noexcept { return empty() ? nullptr : static_cast<T*>(sentinel_.next_); }
    T* last() noexcept { return empty() ? nullptr : static_cast<T*>(sentinel_.prev_); }
    bool empty() const noexcept { return !sentinel_.isLinked(); }

    // Walks the list; lists here stay short (a queue between two steps, one eviction pass).
    std::size_t count() const noexcept {
        std::size_t n = 0;
        for (const ListNode* node = sentinel_.next_; node != &sentinel_; node = node->next_) ++n;
        return n;
    }

    // Destroys every element, first to last.
    void clear() noexcept {
        while (!empty()) delete static_cast<T*>(sentinel_.next_);  // the element unlinks itself
    }

    Iterator begin() noexcept { return Iterator(sentinel_.next_); }
    Iterator end() noexcept { return Iterator(&sentinel_); }

private:
    ListNode sentinel_;
};

}  // namespace zarp::animhost
