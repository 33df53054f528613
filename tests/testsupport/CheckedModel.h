#pragma once

#include <gtest/gtest.h>
#include <QAbstractItemModelTester>
#include <QByteArray>
#include <memory>

namespace tamrik::testing {

// Qt's model tester on a model for as long as the guard lives: every change
// the model announces is checked against the rules views rely on (row
// counts, parents, indexes, signals in their order), and a broken rule fails
// the running test with the tester's message. One guard at a time.
class CheckedModel {
public:
    explicit CheckedModel(QAbstractItemModel* model) : previous_(qInstallMessageHandler(&report)) {
        forwardTo() = previous_;
        tester_ = std::make_unique<QAbstractItemModelTester>(
            model, QAbstractItemModelTester::FailureReportingMode::Warning);
    }
    ~CheckedModel() {
        tester_.reset();
        qInstallMessageHandler(previous_);
        forwardTo() = nullptr;
    }
    CheckedModel(const CheckedModel&) = delete;
    CheckedModel& operator=(const CheckedModel&) = delete;

private:
    static QtMessageHandler& forwardTo() {
        static QtMessageHandler handler = nullptr;
        return handler;
    }
    static void report(QtMsgType type, const QMessageLogContext& context, const QString& text) {
        if (context.category != nullptr && QByteArray(context.category) == "qt.modeltest") {
            ADD_FAILURE() << "model tester: " << text.toStdString();
            return;
        }
        if (forwardTo() != nullptr) forwardTo()(type, context, text);
    }

    QtMessageHandler previous_;
    std::unique_ptr<QAbstractItemModelTester> tester_;
};

}  // namespace tamrik::testing
