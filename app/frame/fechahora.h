// The date and clock of the screens: the Spanish date line and the six digits of the 12-hour
// time drawn as pictures, with " am " or " pm ". fechahora adds the key hint; solohora has none.
// A 500 ms timer refreshes it: a digit picture is redrawn only when its digit changed, and the
// date line is rebuilt at a tick on a multiple of 900 seconds since midnight.
#pragma once

#include <array>

#include <QDateTime>
#include <QString>
#include <QTimer>
#include <QWidget>

class QLabel;

namespace qv::ui {

// One digit picture: a dark tile with the digit drawn in light segments.
class digito_reloj : public QWidget {
  Q_OBJECT
 public:
  explicit digito_reloj(QWidget* parent);
  // False (and nothing redrawn) when the digit is the one shown.
  bool pon(QChar digito);
  QChar digito() const { return digito_; }
  int cambios() const { return cambios_; }
  QSize sizeHint() const override { return {18, 28}; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QChar digito_ = u' ';
  int cambios_ = 0;
};

class fechahora : public QWidget {
  Q_OBJECT
 public:
  explicit fechahora(QWidget* parent, const QString& hint = QStringLiteral("F3=Calculadora, (ESC)=Salir"));
  // One refresh as the timer does it, at `ahora`.
  void tick(const QDateTime& ahora);
  QString fecha() const;
  QString sufijo() const;
  QString digitos() const;
  const std::array<digito_reloj*, 6>& tiles() const { return tiles_; }
  QString hint() const;
  void pon_hint(const QString& hint);

 protected:
  fechahora(QWidget* parent, const QString& hint, const QString& nombre);

 private:
  QLabel* fecha_;
  QLabel* sufijo_;
  QLabel* hint_;
  std::array<digito_reloj*, 6> tiles_{};
  QTimer timer_;
  bool primera_ = true;
};

class solohora : public fechahora {
  Q_OBJECT
 public:
  explicit solohora(QWidget* parent);
};

}  // namespace qv::ui
