// A free list of same-sized blocks for objects that are made and freed by
// the thousand whenever a game is loaded (a scene's models and their
// elements). Blocks above the size the general heap keeps in its own fast
// lists would otherwise be split from and merged back into its free chunks
// at every creation and release. A class takes it through its own
// operator new and delete; each thread keeps its own list.
#pragma once

#include <cstddef>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

template <size_t BlockSize, size_t MaxKept>
class BlockPool {
 public:
  static void* take() {
    List& list = threadList();
    if (Node* node = list.head) {
      markUsable(node);
      list.head = node->next;
      --list.count;
      // The next block is asked for while the caller constructs this one:
      // kept blocks have usually gone cold since they were freed.
      if (list.head) prefetchForWrite(list.head);
      return node;
    }
    return ::operator new(kBlock);
  }

  static void give(void* block) {
    if (!block) return;
    List& list = threadList();
    if (list.count >= MaxKept) {
      ::operator delete(block);
      return;
    }
    Node* node = static_cast<Node*>(block);
    node->next = list.head;
    list.head = node;
    ++list.count;
    markKept(node);
  }

  // A class's operator new and delete: blocks of the pool's size come from
  // it, other sizes (a derived class) from the general heap.
  static void* allocate(size_t size) { return size == BlockSize ? take() : ::operator new(size); }
  static void deallocate(void* block, size_t size) {
    if (size == BlockSize) {
      give(block);
    } else {
      ::operator delete(block);
    }
  }

  // Blocks kept by the calling thread.
  static size_t kept() { return threadList().count; }

 private:
  struct Node {
    Node* next;
  };
  static constexpr size_t kBlock = BlockSize < sizeof(Node) ? sizeof(Node) : BlockSize;

  struct List {
    Node* head = nullptr;
    size_t count = 0;
    ~List() {
      while (head) {
        markUsable(head);
        Node* next = head->next;
        ::operator delete(head);
        head = next;
      }
    }
  };

  // Under the address sanitizer a kept block is out of bounds, so that an
  // object used after its release is caught as it would be on the heap.
  static void markKept(void* block) {
#if defined(__SANITIZE_ADDRESS__)
    ASAN_POISON_MEMORY_REGION(block, kBlock);
#else
    (void)block;
#endif
  }
  static void markUsable(void* block) {
#if defined(__SANITIZE_ADDRESS__)
    ASAN_UNPOISON_MEMORY_REGION(block, kBlock);
#else
    (void)block;
#endif
  }

  static void prefetchForWrite(const void* block) {
    const char* bytes = static_cast<const char*>(block);
    for (size_t offset = 0; offset < kBlock; offset += 64) __builtin_prefetch(bytes + offset, 1);
  }

  static List& threadList() {
    thread_local List list;
    return list;
  }
};
