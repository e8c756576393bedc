#pragma once
// A visitor made of lambdas, one per alternative of a std::variant:
//   std::visit(util::Overload{[](const A&) {...}, [](const B&) {...}}, v);

namespace qel::util {

template <class... F>
struct Overload : F... {
    using F::operator()...;
};
template <class... F>
Overload(F...) -> Overload<F...>;

}  // namespace qel::util
