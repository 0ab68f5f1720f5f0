// The benchmarks' dialog seam: no box may stop a run. Every box is counted, the last text kept,
// and each is answered "no" (or cancelled).
#pragma once

#include <optional>

#include <QString>

#include "frame/dialogos.h"

namespace posbench {

class Silencio : public qv::Dialogos {
 public:
  int cajas = 0;
  QString ultima;
  void aviso(const QString&, const QString& x, Icono) override { cuenta(x); }
  bool pregunta(const QString&, const QString& x, Icono) override { return cuenta(x); }
  bool error(const QString&, const QString& x) override { return cuenta(x); }
  bool salida(const QString&, const QString& x) override { return cuenta(x); }
  std::optional<QString> entrada(const QString&, const QString& x, const QString&) override {
    cuenta(x);
    return std::nullopt;
  }
  int elige(const QString&, const QString& x, const QStringList&) override {
    cuenta(x);
    return -1;
  }
  bool mensaje01(const QString& x) override { return cuenta(x); }
  std::optional<QString> elige_impresora(const QString&, const QString& x) override {
    cuenta(x);
    return std::nullopt;
  }
  std::optional<qv::Fuente> elige_fuente(const QString& x, const qv::Fuente&) override {
    cuenta(x);
    return std::nullopt;
  }

 private:
  bool cuenta(const QString& x) {
    ++cajas;
    ultima = x;
    return false;
  }
};

}  // namespace posbench
