#pragma once

// The expressions of the evaluation benchmark. The batch tests of the expression
// language run over the same list, so every expression measured here is also checked
// to give the same bits through EvaluateBatch() as through Evaluate().

struct ExpressionCase {
  const char* name;
  const char* f;
  const char* c[8];
  bool polynomial;  // the speed goal against the general parser applies to these
};

inline constexpr ExpressionCase kExpressionCases[] = {
    {"sphere", "x^2+y^2+z^2-1", {"1", "1", "1", "1", "1", "1", "1", "1"}, true},
    {"torus", "(x^2+y^2+z^2+3.75)^2-16*(x^2+y^2)", {"1", "1", "1", "1", "1", "1", "1", "1"}, true},
    {"nested polynomial",
     "(((x*y+z)*x-y)*z+x)*y-((z-x)*y+1)*(x+z)",
     {"1", "1", "1", "1", "1", "1", "1", "1"},
     true},
    {"rotated quartic",
     "c1^4+c2^4+z^4-1",
     {"x*0.8-y*0.6", "x*0.6+y*0.8", "1", "1", "1", "1", "1", "1"},
     true},
    {"default", "2*sin(x*y/4)", {"1", "1", "1", "1", "1", "1", "1", "1"}, false},
    {"gyroid",
     "sin(x)*cos(y)+sin(y)*cos(z)+sin(z)*cos(x)",
     {"1", "1", "1", "1", "1", "1", "1", "1"},
     false},
    {"torus by constants",
     "c2^2+z^2-0.25",
     {"x^2+y^2", "sqrt(c1)-2", "1", "1", "1", "1", "1", "1"},
     false},
    {"helicoid", "atan2(y, x)*c1-z", {"0.5", "1", "1", "1", "1", "1", "1", "1"}, false},
    {"cone", "hypot(x, y)-abs(z)", {"1", "1", "1", "1", "1", "1", "1", "1"}, false},
    {"gaussian", "exp(-(x^2+y^2)/c1)-z", {"2", "1", "1", "1", "1", "1", "1", "1"}, false},
    // Sines of arguments spread over [-25,25], and the default surface over its whole box
    // [-10,10] (arguments up to 25, nine in ten below 15): the vector library reduces
    // arguments from 15 on otherwise than below.
    {"sine to 25", "2*sin(x*25/3)", {"1", "1", "1", "1", "1", "1", "1", "1"}, false},
    {"default, whole box",
     "2*sin(c1*c2/4)",
     {"x*10/3", "y*10/3", "1", "1", "1", "1", "1", "1"},
     false},
};
