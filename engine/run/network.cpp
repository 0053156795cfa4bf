// Assembly of the network's equations.
//
// Unknowns: for node n its velocity v_n (index 2n) and position s_n (index 2n+1), then for each
// element its internal unknowns (local 2, 3, ...). Local unknowns 0 and 1 of an element are the
// velocities of the nodes at its pins TR1 and TR2.
//
// Derivatives: the integrator gives every unknown's time derivative as dy/dt = alpha*y + beta, with
// alpha its integration coefficient and beta the part known from the accepted history.
//
// Rows, each written as  sum_j M_ij y_j = r_i:
//   mass node n        m dv_n/dt + sum_e share_e,n(y) = F_n(t)
//                      ds_n/dt - v_n = 0
//   fixed node n       v_n = 0,  s_n = s0
//   prescribed node n  v_n = v(t),  ds_n/dt - v_n = 0
//   element e, local row r >= 2: sum over its entries k in row r of value_k y[col_k] = b_r
// share_e,n is (left side - right side) of the element's local row 0 when n is its TR1 and of
// row 1 when n is its TR2. Row 0 reads +DF and row 1 -DF, so the share is the force that the
// element takes from the node: the element pushes TR1 by -DF and TR2 by +DF. With DS growing at
// V1 - V2 (DS = s1 - s2 + const), a stretch DS > 0 pulls TR1 back toward TR2 and TR2 toward TR1.
// At a fixed or prescribed node the velocity is given and the element's row there would only yield
// the reaction force, so it is dropped.
//
// An entry flagged as a derivative term with value w in column c stands for (w/alpha) dy_c/dt; the
// element writes w = -alpha, i.e. -dy_c/dt. With dy_c/dt = alpha y_c + beta_c the row keeps w y_c
// on the left and moves (w/alpha) beta_c to the right: r -= (w/alpha) beta_c.
#include "run/network.h"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace trelvo::sim {

namespace {

const HostQuantity* quantityNamed(const Scenario& s, const std::string& name) {
  for (const HostQuantity& q : s.quantities)
    if (q.name == name) return &q;
  return nullptr;
}

}  // namespace

int Network::slotFor(int row, int column) {
  patternEntries_.emplace_back(row, column, 0.0);
  return static_cast<int>(patternEntries_.size()) - 1;
}

Network::Network(const Scenario& scenario, const std::vector<ElementInstance*>& elements,
                 const std::vector<std::vector<int>>& pinNodes,
                 const std::vector<double>& positions)
    : minimumStep_(scenario.solver.minStep) {
  numberUnknowns(scenario, elements, pinNodes);
  differential_.assign(static_cast<std::size_t>(size_), false);
  initial_ = Eigen::VectorXd::Zero(size_);
  addNodes(scenario, positions);
  addElementEntries(pinNodes);
  fixPattern();
  residual_ = product_ = rhs_ = Eigen::VectorXd::Zero(size_);
  handed_.assign(2 * unknownOf_.size(), 0.0);
}

void Network::numberUnknowns(const Scenario& scenario,
                             const std::vector<ElementInstance*>& elements,
                             const std::vector<std::vector<int>>& pinNodes) {
  size_ = 2 * static_cast<int>(scenario.nodes.size());
  for (std::size_t e = 0; e < elements.size(); ++e) {
    PlacedElement placed;
    placed.instance = elements[e];
    const int n = elements[e]->unknownCount();
    placed.unknown.resize(static_cast<std::size_t>(n));
    placed.row.resize(static_cast<std::size_t>(n));
    const int pins = static_cast<int>(pinNodes[e].size());
    placed.pins = pins;
    for (int local = 0; local < n; ++local) {
      const std::size_t ul = static_cast<std::size_t>(local);
      if (local < pins) {
        const int node = pinNodes[e][ul];
        placed.unknown[ul] = velocityIndex(node);
        placed.row[ul] = scenario.nodes[static_cast<std::size_t>(node)].kind == NodeKind::Mass
                             ? velocityIndex(node)
                             : -1;
      } else {
        placed.unknown[ul] = size_;
        placed.row[ul] = size_;
        ++size_;
      }
    }
    placed_.push_back(std::move(placed));
  }
}

void Network::addNodes(const Scenario& scenario, const std::vector<double>& positions) {
  const int nodeCount = static_cast<int>(scenario.nodes.size());
  for (int n = 0; n < nodeCount; ++n) {
    const ScenarioNode& node = scenario.nodes[static_cast<std::size_t>(n)];
    const double position = positions[static_cast<std::size_t>(n)];
    NodeTerms terms{node.kind, node.mass, position, nullptr, node.velocity.number, {}};
    if (node.velocity.isName) terms.velocity = quantityNamed(scenario, node.velocity.name);
    for (const ScenarioForce& f : scenario.forces)
      if (f.node == node.name)
        terms.forces.emplace_back(f.value.isName ? quantityNamed(scenario, f.value.name) : nullptr,
                                  f.value.number);
    initial_[velocityIndex(n)] = node.kind == NodeKind::Fixed ? 0.0
                                 : terms.velocity != nullptr  ? terms.velocity->at(0.0)
                                                              : node.velocity.number;
    initial_[positionIndex(n)] = position;
    differential_[static_cast<std::size_t>(velocityIndex(n))] = node.kind == NodeKind::Mass;
    differential_[static_cast<std::size_t>(positionIndex(n))] = node.kind != NodeKind::Fixed;
    nodeSlots_.push_back(slotFor(velocityIndex(n), velocityIndex(n)));
    nodeSlots_.push_back(slotFor(positionIndex(n), positionIndex(n)));
    nodeSlots_.push_back(slotFor(positionIndex(n), velocityIndex(n)));
    nodes_.push_back(std::move(terms));
  }
}

void Network::addElementEntries(const std::vector<std::vector<int>>& pinNodes) {
  std::size_t allEntries = 0, allUnknowns = 0;
  for (const PlacedElement& placed : placed_) {
    allEntries += placed.instance->entries().size();
    allUnknowns += placed.unknown.size();
  }
  entryPlaces_.reserve(allEntries);
  watchedEntry_.reserve(allEntries);
  termList_.reserve(3 * allEntries + allUnknowns);
  unknownOf_.reserve(allUnknowns);
  ownRows_.reserve(allUnknowns);
  terms_.reserve(placed_.size() + 1);
  patternEntries_.reserve(patternEntries_.size() + allEntries);
  for (std::size_t e = 0; e < placed_.size(); ++e) {
    const PlacedElement& placed = placed_[e];
    const std::size_t n = placed.unknown.size(), pins = pinNodes[e].size();
    const auto& values = placed.instance->initialValues();
    for (std::size_t local = pins; local < n; ++local)
      initial_[placed.unknown[local]] = values[local];
    ElementTerms t;
    t.entries = entryPlaces_.size();
    t.unknowns = unknownOf_.size();
    t.own = ownRows_.size();
    unknownOf_.insert(unknownOf_.end(), placed.unknown.begin(), placed.unknown.end());
    for (std::size_t r = pins; r < n; ++r) ownRows_.push_back(placed.row[r]);
    const auto& entries = placed.instance->entries();
    for (const LocalEntry& entry : entries) {
      const int row = placed.row[static_cast<std::size_t>(entry.row)];
      const int column = placed.unknown[static_cast<std::size_t>(entry.column)];
      // The position field holds the slot until fixPattern() knows where the slot lies.
      entryPlaces_.push_back({row, column, row < 0 ? -1 : slotFor(row, column)});
      if (entry.derivative) differential_[static_cast<std::size_t>(column)] = true;
    }
    const EntryPlace* place = &entryPlaces_[t.entries];
    const int m = static_cast<int>(entries.size());
    // M y row by row and in each row by column, as a product of the assembled matrix with the
    // unknowns would add it up.
    t.product = termList_.size();
    for (int k = 0; k < m; ++k)
      if (place[k].row >= 0) termList_.push_back({place[k].row, place[k].column, k});
    std::sort(termList_.begin() + static_cast<std::ptrdiff_t>(t.product), termList_.end(),
              [](const Term& a, const Term& b) {
                return std::tie(a.row, a.column, a.k) < std::tie(b.row, b.column, b.k);
              });
    t.derivative = termList_.size();
    for (int k = 0; k < m; ++k)
      if (place[k].row >= 0 && entries[static_cast<std::size_t>(k)].derivative)
        termList_.push_back({place[k].row, place[k].column, k});
    t.rightSide = termList_.size();
    for (std::size_t r = 0; r < n; ++r)
      if (placed.row[r] >= 0) termList_.push_back({placed.row[r], 0, static_cast<int>(r)});
    t.watched = termList_.size();
    for (int k = 0; k < m; ++k) {
      const bool watched = !entries[static_cast<std::size_t>(k)].derivative;
      if (watched) termList_.push_back({0, 0, k});
      watchedEntry_.push_back(watched ? 1 : 0);
    }
    terms_.push_back(t);
  }
  const std::size_t end = termList_.size();
  terms_.push_back({entryPlaces_.size(), unknownOf_.size(), ownRows_.size(), end, end, end, end});
}

// The pattern is fixed for the run: find where each slot's value lives in compressed storage.
void Network::fixPattern() {
  matrix_.resize(size_, size_);
  matrix_.setFromTriplets(patternEntries_.begin(), patternEntries_.end());
  matrix_.makeCompressed();
  slotPosition_.resize(patternEntries_.size());
  for (std::size_t slot = 0; slot < patternEntries_.size(); ++slot) {
    const int row = patternEntries_[slot].row();
    const int column = patternEntries_[slot].col();
    // The column's rows are sorted: a hub's column holds an entry of every element on it.
    const int* begin = matrix_.innerIndexPtr() + matrix_.outerIndexPtr()[column];
    const int* end = matrix_.innerIndexPtr() + matrix_.outerIndexPtr()[column + 1];
    slotPosition_[slot] =
        static_cast<int>(std::lower_bound(begin, end, row) - matrix_.innerIndexPtr());
  }
  for (EntryPlace& place : entryPlaces_)
    if (place.position >= 0)
      place.position = slotPosition_[static_cast<std::size_t>(place.position)];
}

std::vector<std::vector<int>> Network::condensable() const {
  std::vector<std::vector<int>> groups;
  for (const PlacedElement& placed : placed_) {
    const auto pins = static_cast<std::size_t>(placed.pins);
    if (placed.unknown.size() > pins)
      groups.emplace_back(placed.unknown.begin() + static_cast<std::ptrdiff_t>(pins),
                          placed.unknown.end());
  }
  return groups;
}

// The residual M y - r row by row: a node's rows here, each element's own rows and its shares in
// its pins' balances as the element is evaluated, while its entries are at hand; with them the
// largest change of an entry since keepMatrix().
Evaluation Network::evaluate(const StepPoint& point, const Eigen::VectorXd& y,
                             const Eigen::VectorXd& beta) {
  SolverContext context{};
  context.time = point.time;
  context.step = point.step;
  context.integrationCoefficient = point.integrationCoefficient;
  context.iterationMarker = point.iteration;
  context.minimumStep = minimumStep_;
  const double alpha = point.integrationCoefficient;
  alpha_ = alpha;
  assembled_ = false;
  const bool system = !point.commit;
  if (system) nodeResiduals(point.time, alpha, y, beta);
  double* product = product_.data();
  double* rhs = rhs_.data();
  const bool compare = !keptEntries_.empty();
  double change = compare || placed_.empty() ? 0.0 : 1.0;
  const Term* term = termList_.data();
  for (std::size_t e = 0; e < placed_.size(); ++e) {
    const ElementTerms& t = terms_[e];
    const ElementTerms& next = terms_[e + 1];
    const std::size_t n = next.unknowns - t.unknowns;
    const int* unknown = &unknownOf_[t.unknowns];
    double* values = &handed_[2 * t.unknowns];
    double* derivatives = values + n;
    for (std::size_t i = 0; i < n; ++i) {
      values[i] = y[unknown[i]];
      derivatives[i] = alpha * y[unknown[i]] + beta[unknown[i]];
    }
    ElementInstance& element = *placed_[e].instance;
    const auto outcome = element.evaluate(context, values, derivatives);
    if (outcome.rejected)
      return {StepOutcome::RejectedByElement, outcome.proposedStep, element.name()};
    if (!system) continue;

    const double* v = element.entryValues().data();
    const double* b = element.rightHandSide().data();
    // The element's own rows: nobody else writes them.
    for (std::size_t i = t.own; i < next.own; ++i) product[ownRows_[i]] = rhs[ownRows_[i]] = 0.0;
    // Each row's terms follow one another: their sum stays in a register.
    if (t.product < t.derivative) {
      int row = term[t.product].row;
      double sum = product[row];
      for (std::size_t i = t.product; i < t.derivative; ++i) {
        if (term[i].row != row) {
          product[row] = sum;
          row = term[i].row;
          sum = product[row];
        }
        sum += v[term[i].k] * y[term[i].column];
      }
      product[row] = sum;
    }
    for (std::size_t i = t.derivative; i < t.rightSide; ++i)
      rhs[term[i].row] -= v[term[i].k] / alpha * beta[term[i].column];
    for (std::size_t i = t.rightSide; i < t.watched; ++i) rhs[term[i].row] += b[term[i].k];
    if (!compare) continue;
    // Mostly nothing has moved: one branch-free pass over all entries says so.
    const double* kept = &keptEntries_[t.entries];
    const unsigned char* watch = &watchedEntry_[t.entries];
    const std::size_t m = next.entries - t.entries;
    unsigned moved = 0;
    for (std::size_t k = 0; k < m; ++k) moved |= static_cast<unsigned>(v[k] != kept[k]) & watch[k];
    if (moved == 0) continue;
    for (std::size_t i = t.watched; i < next.product; ++i) {
      const int k = term[i].k;
      if (v[k] == kept[k]) continue;
      const double scale = std::max(std::abs(v[k]), std::abs(kept[k]));
      change = std::max(change, std::abs(v[k] - kept[k]) / scale);
    }
  }
  if (system) {
    change_ = change;
    residual_ = product_ - rhs_;
  }
  return {};
}

// Each row's product and right side as the assembled matrix would give them.
void Network::nodeResiduals(double t, double alpha, const Eigen::VectorXd& y,
                            const Eigen::VectorXd& beta) {
  for (std::size_t n = 0; n < nodes_.size(); ++n) {
    const NodeTerms& node = nodes_[n];
    const int v = velocityIndex(static_cast<int>(n));
    const int s = positionIndex(static_cast<int>(n));
    switch (node.kind) {
      case NodeKind::Mass: {
        double force = 0.0;
        for (const auto& [quantity, number] : node.forces)
          force += quantity != nullptr ? quantity->at(t) : number;
        product_[v] = node.mass * alpha * y[v];
        rhs_[v] = force - node.mass * beta[v];
        product_[s] = -1.0 * y[v] + alpha * y[s];
        rhs_[s] = -beta[s];
        break;
      }
      case NodeKind::Fixed:
        product_[v] = y[v];
        rhs_[v] = 0.0;
        product_[s] = y[s];
        rhs_[s] = node.fixedPosition;
        break;
      case NodeKind::Prescribed:
        product_[v] = y[v];
        rhs_[v] = node.velocity != nullptr ? node.velocity->at(t) : node.velocityNumber;
        product_[s] = -1.0 * y[v] + alpha * y[s];
        rhs_[s] = -beta[s];
        break;
    }
  }
}

const Eigen::SparseMatrix<double>& Network::matrix() const {
  if (!assembled_) assemble();
  return matrix_;
}

void Network::assemble() const {
  assembled_ = true;
  double* values = matrix_.valuePtr();
  std::fill(values, values + matrix_.nonZeros(), 0.0);
  auto add = [&](int slot, double value) {
    values[slotPosition_[static_cast<std::size_t>(slot)]] += value;
  };
  const double alpha = alpha_;
  for (std::size_t n = 0; n < nodes_.size(); ++n) {
    const NodeTerms& node = nodes_[n];
    const int vv = nodeSlots_[3 * n], ss = nodeSlots_[3 * n + 1], sv = nodeSlots_[3 * n + 2];
    switch (node.kind) {
      case NodeKind::Mass:
        add(vv, node.mass * alpha);
        add(ss, alpha);
        add(sv, -1.0);
        break;
      case NodeKind::Fixed:
        add(vv, 1.0);
        add(ss, 1.0);
        break;
      case NodeKind::Prescribed:
        add(vv, 1.0);
        add(ss, alpha);
        add(sv, -1.0);
        break;
    }
  }
  for (std::size_t e = 0; e < placed_.size(); ++e) {
    const double* v = placed_[e].instance->entryValues().data();
    const std::size_t first = terms_[e].entries, end = terms_[e + 1].entries;
    for (std::size_t i = first; i < end; ++i)
      if (entryPlaces_[i].position >= 0) values[entryPlaces_[i].position] += v[i - first];
  }
}

double Network::matrixChange() const { return change_; }

void Network::keepMatrix() {
  keptEntries_.resize(entryPlaces_.size());
  for (std::size_t e = 0; e < placed_.size(); ++e) {
    const auto& v = placed_[e].instance->entryValues();
    std::copy(v.begin(), v.end(),
              keptEntries_.begin() + static_cast<std::ptrdiff_t>(terms_[e].entries));
  }
}

void Network::accept() {
  for (const PlacedElement& placed : placed_) placed.instance->acceptStep();
}

}  // namespace trelvo::sim
