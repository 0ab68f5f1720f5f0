/*
 * Evaluates arithmetic text while reading it: no tree is built, each grammar method consumes its
 * characters and returns a value. expresion() handles sums and calls termino() for products, which
 * calls unario() and then primario(), so the call depth gives the precedence. One Parser serves
 * two dialects: with named values it accepts names, parentheses and f_cambio, and with a null
 * valores_ it is the plain calculator. Failures travel as a thrown Fallo until evalua() turns them
 * into an Evaluacion.
 */
#include "stock/formula.h"

#include <exception>

#include "tax/cambio.h"
#include "tax/iva.h"

namespace qv {

namespace {

// A value inside an expression: the names bring texts and a date besides numbers.
struct Valor {
  // Says which one of the fields below counts; the others stay at their defaults.
  enum class Tipo { Numero, Fecha, Texto } tipo = Tipo::Numero;
  Decimal numero;
  QDate fecha;
  QString texto;
};

// Thrown inside the parser only, caught at its entry: the message for the user.
struct Fallo {
  QString mensaje;
};

// Good for one run, since pos_ is never rewound. It holds a view and plain pointers, so the text,
// the values and the function must outlive it.
class Parser {
 public:
  Parser(QStringView texto, const ValoresFormula* valores, const FuncionCambio* cambio)
      : s_(texto), valores_(valores), cambio_(cambio) {}

  Decimal todo() {
    espacios();
    if (pos_ >= s_.size()) throw Fallo{QStringLiteral("La fórmula está vacía")};
    Decimal v = numero_de(expresion(), QStringLiteral("el resultado"));
    espacios();
    // One expression must use up the whole text: "2 3" reads the 2 and then refuses the 3 at
    // position 3.
    if (pos_ < s_.size())
      throw Fallo{QStringLiteral("Fórmula inválida: sobra \"%1\" en la posición %2").arg(s_[pos_]).arg(pos_ + 1)};
    return v;
  }

 private:
  bool calculadora() const { return valores_ == nullptr; }

  void espacios() {
    while (pos_ < s_.size() && (s_[pos_] == u' ' || s_[pos_] == u'\t')) ++pos_;
  }
  // Skips blanks even when the character does not match, so pos_ then stands on the offending
  // character and error positions come out right.
  bool toma(QChar c) {
    espacios();
    if (pos_ < s_.size() && s_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  void exige(QChar c) {
    if (!toma(c)) throw Fallo{QStringLiteral("Fórmula inválida: se esperaba \"%1\" en la posición %2").arg(c).arg(pos_ + 1)};
  }

  // Bounds the recursion so that long runs of "(" or "-" cannot exhaust the stack: level 64
  // passes, level 65 throws. The destructor gives the level back on return and on unwinding.
  struct Nivel {
    explicit Nivel(int& p) : p_(p) {
      if (++p_ > kProfundidadMaxima) throw Fallo{QStringLiteral("Fórmula demasiado anidada")};
    }
    ~Nivel() { --p_; }
    int& p_;
  };

  static Decimal numero_de(const Valor& v, const QString& que) {
    if (v.tipo != Valor::Tipo::Numero)
      throw Fallo{QStringLiteral("Fórmula inválida: %1 no es un número").arg(que)};
    return v.numero;
  }
  // An empty result from a checked operation means it could not be represented, and becomes an
  // error for the user.
  static Decimal cuenta(std::optional<Decimal> r) {
    if (!r) throw Fallo{QStringLiteral("Resultado fuera de rango en la fórmula")};
    return *r;
  }

  // Loops instead of recursing, which groups from the left: 10-4-3 goes 10, 6, 3. Operands are
  // checked to be numbers only once an operator follows, so a lone date or text passes through
  // unchanged as an argument of f_cambio.
  Valor expresion() {
    Valor a = termino();
    for (;;) {
      QChar op;
      if (toma(u'+')) op = u'+';
      else if (toma(u'-')) op = u'-';
      else return a;
      Decimal x = numero_de(a, QStringLiteral("el operando de \"%1\"").arg(op));
      Decimal y = numero_de(termino(), QStringLiteral("el operando de \"%1\"").arg(op));
      a = Valor{Valor::Tipo::Numero, cuenta(op == u'+' ? x.checked_add(y) : x.checked_sub(y)), {}, {}};
    }
  }

  // Same left grouping, one level tighter: in 2+3*4 expresion() holds the 2 while this returns 12,
  // giving 14. 8/4*2 gives 4.
  Valor termino() {
    Valor a = unario();
    for (;;) {
      QChar op;
      if (toma(u'*')) op = u'*';
      else if (toma(u'/')) op = u'/';
      else return a;
      Decimal x = numero_de(a, QStringLiteral("el operando de \"%1\"").arg(op));
      Decimal y = numero_de(unario(), QStringLiteral("el operando de \"%1\"").arg(op));
      // Tested ahead of checked_div() so that the user reads about the zero and not about a range.
      if (op == u'/' && y.is_zero()) throw Fallo{QStringLiteral("División por cero en la fórmula")};
      a = Valor{Valor::Tipo::Numero, cuenta(op == u'*' ? x.checked_mul(y) : x.checked_div(y)), {}, {}};
    }
  }

  // A calculator takes a minus sign only at the very start, so "5*-3" (two operators in a row)
  // is not an expression there; the price formula takes it before any operand.
  Valor unario() {
    espacios();
    qsizetype inicio = pos_;
    if (toma(u'-')) {
      // Both positions are taken after leading blanks, so " -5" is accepted with inicio and
      // primero() at 1. In "--5" the second minus is at 1 while primero() is 0, and it is refused.
      if (calculadora() && inicio != primero()) throw fuera_de_lugar(inicio);
      // Each further minus calls unario() again, so it counts as nesting.
      Nivel n(profundidad_);
      Decimal v = numero_de(unario(), QStringLiteral("el operando de \"-\""));
      return Valor{Valor::Tipo::Numero, -v, {}, {}};
    }
    return primario();
  }

  qsizetype primero() const {
    qsizetype i = 0;
    while (i < s_.size() && (s_[i] == u' ' || s_[i] == u'\t')) ++i;
    return i;
  }

  Fallo fuera_de_lugar(qsizetype en) const {
    if (en >= s_.size())
      return Fallo{QStringLiteral("Fórmula inválida: termina antes de tiempo")};
    return Fallo{QStringLiteral("Fórmula inválida: \"%1\" fuera de lugar en la posición %2").arg(s_[en]).arg(en + 1)};
  }

  // Plain ASCII letters and, below, ASCII digits only; an accented letter or another script's
  // digit is reported as out of place.
  static bool letra(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_'; }
  static bool digito(QChar c) { return c >= u'0' && c <= u'9'; }

  // The first character decides the kind of operand. In calculator mode "(" and letters fall
  // through to the final throw. A value in parentheses keeps its type, so (xfecha) still works as
  // a date.
  Valor primario() {
    espacios();
    if (pos_ >= s_.size()) throw fuera_de_lugar(pos_);
    QChar c = s_[pos_];
    if (digito(c) || c == u'.') return numero();
    if (!calculadora() && c == u'(') {
      Nivel n(profundidad_);
      ++pos_;
      Valor v = expresion();
      exige(u')');
      return v;
    }
    if (!calculadora() && letra(c)) return nombre();
    throw fuera_de_lugar(pos_);
  }

  // Takes the whole run of digits and points, so "1.2.3" is reported as one badly written number
  // and not as 1.2 with something left over.
  Valor numero() {
    qsizetype inicio = pos_;
    while (pos_ < s_.size() && (digito(s_[pos_]) || s_[pos_] == u'.')) ++pos_;
    QStringView texto = s_.mid(inicio, pos_ - inicio);
    std::optional<Decimal> v = Decimal::parse(texto);
    // Tells the two refusals apart by form: a long run with at most one point is out of range,
    // while "." alone or "1.2.3" is badly written.
    if (!v && texto.count(u'.') <= 1 && texto.size() > 1)  // well written, but too large
      throw Fallo{QStringLiteral("Número fuera de rango en la fórmula: %1").arg(texto)};
    if (!v)
      throw Fallo{QStringLiteral("Fórmula inválida: número mal escrito \"%1\" en la posición %2").arg(texto).arg(inicio + 1)};
    return Valor{Valor::Tipo::Numero, *v, {}, {}};
  }

  // primario() comes here only when valores_ is set, so the dereference holds. Matching uses the
  // lower-case copy, while the error quotes the name as typed.
  Valor nombre() {
    qsizetype inicio = pos_;
    while (pos_ < s_.size() && (letra(s_[pos_]) || digito(s_[pos_]))) ++pos_;
    QString n = s_.mid(inicio, pos_ - inicio).toString().toLower();
    const ValoresFormula& v = *valores_;
    if (n == u"xcosto") return Valor{Valor::Tipo::Numero, v.xcosto, {}, {}};
    if (n == u"xfactor") return Valor{Valor::Tipo::Numero, v.xfactor, {}, {}};
    if (n == u"xiva") return Valor{Valor::Tipo::Numero, v.xiva, {}, {}};
    if (n == u"xfecha") return Valor{Valor::Tipo::Fecha, {}, v.xfecha, {}};
    if (n == u"xmoneda") return Valor{Valor::Tipo::Texto, {}, {}, v.xmoneda};
    if (n == u"xcambio") return Valor{Valor::Tipo::Texto, {}, {}, v.xcambio};
    if (n == u"f_cambio") return funcion_cambio();
    throw Fallo{QStringLiteral("Nombre desconocido en la fórmula: %1").arg(s_.mid(inicio, pos_ - inicio))};
  }

  // Starts just after the name. Arguments are full expressions, and their types are checked after
  // the closing parenthesis, so a syntax error is reported before a wrong type.
  Valor funcion_cambio() {
    Nivel n(profundidad_);
    exige(u'(');
    Valor fecha = expresion();
    exige(u',');
    Valor desde = expresion();
    exige(u',');
    Valor hacia = expresion();
    exige(u')');
    if (fecha.tipo != Valor::Tipo::Fecha || desde.tipo != Valor::Tipo::Texto || hacia.tipo != Valor::Tipo::Texto)
      throw Fallo{QStringLiteral("Fórmula inválida: f_cambio espera (fecha, moneda, moneda)")};
    // An unbound function counts as factor 1; calling an empty std::function would throw.
    Decimal factor = *cambio_ ? (*cambio_)(fecha.fecha, desde.texto, hacia.texto) : Decimal(1);
    return Valor{Valor::Tipo::Numero, factor, {}, {}};
  }

  QStringView s_;
  qsizetype pos_ = 0;
  int profundidad_ = 0;
  const ValoresFormula* valores_;
  const FuncionCambio* cambio_;
};

// Fallo does not derive from std::exception and so needs its own handler, which keeps its message.
Evaluacion evalua(QStringView texto, const ValoresFormula* valores, const FuncionCambio* cambio) {
  try {
    return {Parser(texto, valores, cambio).todo(), {}};
  } catch (const Fallo& f) {
    return {std::nullopt, f.mensaje};
  } catch (const std::exception&) {  // DecimalError, bad_alloc: still a value, never a crash
    return {std::nullopt, QStringLiteral("Resultado fuera de rango en la fórmula")};
  }
}

}  // namespace

Evaluacion evalua_formula(QStringView formula, const ValoresFormula& valores, const FuncionCambio& cambio) {
  return evalua(formula, &valores, &cambio);
}

// The VAT rate is looked up before parsing, whether or not the formula uses xiva; exchange rates
// are read only when f_cambio is evaluated. A rate of 16 makes xiva 1.16, so xcosto*xiva on a cost
// of 100 gives 116.
Evaluacion calcula_precio(Datos& db, QStringView formula, const DatosPrecio& producto, QDate hoy) {
  ValoresFormula v;
  v.xcosto = producto.costo;
  v.xmoneda = producto.moneda;
  v.xcambio = producto.cambio;
  v.xfactor = producto.factor;
  v.xfecha = hoy;
  v.xiva = multiplicador_iva(eliva(db, hoy, producto.iva));
  // Holding `db` by reference is enough because the evaluation ends before this method returns.
  FuncionCambio cambio = [&db](QDate fecha, const QString& desde, const QString& hacia) {
    return f_cambio(db, fecha, desde, hacia);
  };
  return evalua_formula(formula, v, cambio);
}

// The null pointers select the calculator dialect; the error text is dropped.
std::optional<Decimal> valor_expresion(QStringView expresion) {
  return evalua(expresion, nullptr, nullptr).valor;
}

}  // namespace qv
