// Many needles against one text in one pass: an Aho-Corasick automaton of
// the needles, built level by level so that its cost stays linear whatever
// the needles hold, and fed the needles in batches that bound its memory.
#include "common/occurrence.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <stdexcept>

namespace pki::common {
namespace {

using Node = std::uint32_t;
constexpr Node kRoot = 0;

// One node of the trie: its `children` children are the nodes first_child,
// first_child + 1, ... in the order of their octets, `octet` labels the edge
// into it and `fail` is its failure link. The fields a step reads lie
// together, in 12 octets.
struct NodeRecord {
  Node first_child = 0;
  Node fail = 0;
  std::uint16_t children = 0;
  unsigned char octet = 0;
};

// The trie of the needles with its failure links. Nodes are numbered in
// breadth-first order (every node of a smaller depth has a smaller number),
// which the failure links and the final sweep rely on, and the children of
// a node have consecutive numbers in the order of their octets, so a step is
// a binary search over at most 256 records that lie side by side. The root
// keeps a full table too, as a scan of text that matches little stays there.
class Automaton {
 public:
  explicit Automaton(std::span<const std::string_view> needles) : m_ends(needles.size(), kRoot) {
    build_trie(needles);
    link_failures();
  }

  // The node of each needle's last octet (the root for an empty needle).
  Node end_of(std::size_t needle) const { return m_ends[needle]; }

  // Marks the node of every needle that occurs in `text`: the scan marks,
  // after each octet, the longest suffix of the text read so far that is a
  // node, and every suffix of a marked node that is itself a node (down its
  // failure links) occurs as well. Each node is swept once, deepest first,
  // rather than its failure chain walked at each octet, which would cost the
  // text times the number of needles that are suffixes of one another.
  std::vector<bool> occurring(std::string_view text) const {
    std::vector<bool> seen(m_nodes.size(), false);
    Node at = kRoot;
    for (char ch : text) {
      const auto octet = static_cast<unsigned char>(ch);
      for (;;) {
        Node next = step(at, octet);
        if (next != kRoot) {
          at = next;
          break;
        }
        if (at == kRoot) break;
        at = m_nodes[at].fail;
      }
      seen[at] = true;
    }
    seen[kRoot] = true;
    for (Node v = static_cast<Node>(m_nodes.size()) - 1; v > kRoot; --v)
      if (seen[v]) seen[m_nodes[v].fail] = true;
    return seen;
  }

 private:
  // The child of `v` by `octet`, or the root when there is none (the root is
  // no node's child).
  Node step(Node v, unsigned char octet) const {
    if (v == kRoot) return m_root[octet];
    const NodeRecord& node = m_nodes[v];
    const auto begin = m_nodes.begin() + node.first_child;
    const auto end = begin + node.children;
    const auto it =
        std::lower_bound(begin, end, octet, [](const NodeRecord& n, unsigned char o) { return n.octet < o; });
    return it != end && it->octet == octet ? static_cast<Node>(it - m_nodes.begin()) : kRoot;
  }

  // Level by level: the needles still longer than the depth are kept grouped
  // by the node they have reached, and each group spreads over its children
  // by the octet at that depth. Each level costs the needles it holds plus
  // the nodes it makes (a counting sort regroups them), so the whole build
  // is linear in the needles' total length.
  void build_trie(std::span<const std::string_view> needles) {
    std::size_t total = 0;
    for (auto n : needles) total += n.size();
    if (total >= std::numeric_limits<Node>::max()) throw std::length_error("needles too long");
    m_nodes.reserve(total + 1);
    add_node(0);

    std::vector<std::uint32_t> active, regrouped, bucket;
    std::vector<Node> reached(needles.size(), kRoot);
    for (std::size_t i = 0; i < needles.size(); ++i)
      if (!needles[i].empty()) active.push_back(static_cast<std::uint32_t>(i));
    // stamp[o] tells whether octet o was met in the group being spread, and
    // child[o] is then the child it leads to.
    std::array<std::uint32_t, 256> stamp{};
    std::array<Node, 256> child{};
    std::vector<unsigned char> octets;
    std::uint32_t group = 0;

    for (std::size_t depth = 0; !active.empty(); ++depth) {
      const Node level_first = static_cast<Node>(m_nodes.size());
      for (std::size_t begin = 0, end = 0; begin < active.size(); begin = end) {
        const Node parent = reached[active[begin]];
        ++group;
        octets.clear();
        for (end = begin; end < active.size() && reached[active[end]] == parent; ++end) {
          const auto octet = static_cast<unsigned char>(needles[active[end]][depth]);
          if (stamp[octet] != group) {
            stamp[octet] = group;
            octets.push_back(octet);
          }
        }
        std::sort(octets.begin(), octets.end());
        m_nodes[parent].first_child = static_cast<Node>(m_nodes.size());
        m_nodes[parent].children = static_cast<std::uint16_t>(octets.size());
        for (unsigned char octet : octets) child[octet] = add_node(octet);
        for (std::size_t k = begin; k < end; ++k)
          reached[active[k]] = child[static_cast<unsigned char>(needles[active[k]][depth])];
      }
      // Needles that end here are placed; the others are grouped again by
      // the node reached, which lies among this level's nodes.
      const std::size_t level_nodes = m_nodes.size() - level_first;
      bucket.assign(level_nodes + 1, 0);
      for (std::uint32_t i : active) {
        if (needles[i].size() == depth + 1)
          m_ends[i] = reached[i];
        else
          ++bucket[reached[i] - level_first + 1];
      }
      for (std::size_t b = 1; b <= level_nodes; ++b) bucket[b] += bucket[b - 1];
      regrouped.resize(bucket[level_nodes]);
      for (std::uint32_t i : active)
        if (needles[i].size() > depth + 1) regrouped[bucket[reached[i] - level_first]++] = i;
      active.swap(regrouped);
    }

    m_root.fill(kRoot);
    for (Node c = m_nodes[kRoot].first_child; c < m_nodes[kRoot].first_child + m_nodes[kRoot].children; ++c)
      m_root[m_nodes[c].octet] = c;
  }

  Node add_node(unsigned char octet) {
    m_nodes.push_back(NodeRecord{0, kRoot, 0, octet});
    return static_cast<Node>(m_nodes.size() - 1);
  }

  // The failure link of a node is the node of its longest proper suffix.
  // Taken in breadth-first order, each link follows its parent's; along the
  // path of any needle the depth of the link climbs by at most one a level
  // and falls at each step down a chain, so all chains together cost the
  // needles' total length.
  void link_failures() {
    for (Node v = kRoot + 1; v < m_nodes.size(); ++v) {
      const NodeRecord node = m_nodes[v];
      for (Node c = node.first_child; c < node.first_child + node.children; ++c) {
        const unsigned char octet = m_nodes[c].octet;
        Node f = node.fail;
        for (;;) {
          Node next = step(f, octet);
          if (next != kRoot || f == kRoot) {
            m_nodes[c].fail = next;
            break;
          }
          f = m_nodes[f].fail;
        }
      }
    }
  }

  std::vector<NodeRecord> m_nodes;
  std::array<Node, 256> m_root{};
  std::vector<Node> m_ends;
};

}  // namespace

std::vector<bool> occurs_in(std::span<const std::string_view> needles, std::string_view text) {
  // A node of the automaton costs more than ten times its octet, so the
  // needles go through it in batches of at most the larger of the text and
  // kBatchOctets octets: the memory then follows the text, not the
  // certificate. A needle longer than the text cannot occur and never enters.
  // Every batch but the last holds, with the next one, more than the limit,
  // so the scans of the text add up to at most twice the needles plus the
  // text: the time stays linear.
  constexpr std::size_t kBatchOctets = std::size_t{1} << 20;
  const std::size_t limit = std::max(text.size(), kBatchOctets);
  std::vector<bool> found(needles.size(), false);
  std::vector<std::string_view> batch;
  std::vector<std::size_t> index;
  std::size_t batch_octets = 0;
  auto run = [&] {
    if (batch.empty()) return;
    Automaton automaton(batch);
    std::vector<bool> seen = automaton.occurring(text);
    for (std::size_t k = 0; k < batch.size(); ++k) found[index[k]] = seen[automaton.end_of(k)];
    batch.clear();
    index.clear();
    batch_octets = 0;
  };
  for (std::size_t i = 0; i < needles.size(); ++i) {
    const std::size_t size = needles[i].size();
    if (size == 0) found[i] = true;
    if (size == 0 || size > text.size()) continue;
    if (batch_octets + size > limit) run();
    batch.push_back(needles[i]);
    index.push_back(i);
    batch_octets += size;
  }
  run();
  return found;
}

}  // namespace pki::common
