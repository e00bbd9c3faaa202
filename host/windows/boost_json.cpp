// The Windows program carries Boost.JSON compiled from its headers: this is
// the one translation unit that holds the library's definitions.
#include <boost/json/src.hpp>
