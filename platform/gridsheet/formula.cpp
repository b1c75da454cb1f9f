#include "formula.h"

#include "decimalround.h"

#include <cmath>

namespace gridsheet {

namespace {

struct Token {
    enum Type { Number, Text, Ref, Name, Op, LParen, RParen, Comma, Colon, Error, End, Bad };
    Type type = End;
    int start = 0, length = 0;     // span in the formula's text
    QString text;
    double number = 0;
    int col = 0, row = 0;
    bool absCol = false, absRow = false;
};

bool isNameChar(QChar ch)
{
    return ch.isLetterOrNumber() || ch == u'_' || ch == u'.' || ch == u'$';
}

// "A1", "$A$1", "ab12" -> a reference; anything else is not one.
bool readReference(const QString &word, int *col, int *row, bool *absCol, bool *absRow)
{
    int i = 0;
    const int n = int(word.size());
    *absCol = *absRow = false;
    if (i < n && word[i] == u'$') { *absCol = true; ++i; }
    int letters = 0, c = 0;
    while (i < n && word[i].isLetter() && word[i].unicode() < 128) {
        c = c * 26 + (word[i].toUpper().unicode() - 'A' + 1);
        ++i; ++letters;
    }
    if (letters == 0 || letters > 3) return false;
    if (i < n && word[i] == u'$') { *absRow = true; ++i; }
    int digits = 0;
    long long r = 0;
    while (i < n && word[i].isDigit() && word[i].unicode() < 128) {
        r = r * 10 + (word[i].unicode() - '0');
        if (r > kMaxRows) return false;
        ++i; ++digits;
    }
    if (digits == 0 || i != n || r < 1 || c > kMaxColumns) return false;
    *col = c;
    *row = int(r);
    return true;
}

std::vector<Token> tokenize(const QString &s)
{
    std::vector<Token> out;
    int i = 0;
    const int n = int(s.size());
    while (i < n) {
        const QChar ch = s[i];
        if (ch.isSpace()) { ++i; continue; }
        Token t;
        t.start = i;
        if (ch.isDigit() || (ch == u'.' && i + 1 < n && s[i + 1].isDigit())) {
            int j = i;
            while (j < n && (s[j].isDigit() || s[j] == u'.')) ++j;
            if (j < n && (s[j] == u'e' || s[j] == u'E')) {
                int k = j + 1;
                if (k < n && (s[k] == u'+' || s[k] == u'-')) ++k;
                if (k < n && s[k].isDigit()) {
                    j = k;
                    while (j < n && s[j].isDigit()) ++j;
                }
            }
            // A number glued to letters ("1A") is not a number.
            if (j < n && (s[j].isLetter() || s[j] == u'_')) {
                t.type = Token::Bad;
            } else {
                bool ok = false;
                t.number = s.mid(i, j - i).toDouble(&ok);
                t.type = ok ? Token::Number : Token::Bad;
            }
            t.length = j - i;
        } else if (ch == u'"') {
            int j = i + 1;
            QString text;
            bool closed = false;
            while (j < n) {
                if (s[j] == u'"') {
                    if (j + 1 < n && s[j + 1] == u'"') { text += u'"'; j += 2; continue; }
                    closed = true;
                    ++j;
                    break;
                }
                text += s[j++];
            }
            t.type = closed ? Token::Text : Token::Bad;
            t.text = text;
            t.length = j - i;
        } else if (ch == u'#') {
            int j = i + 1;
            while (j < n && (s[j].isLetterOrNumber() || s[j] == u'/' || s[j] == u'!' || s[j] == u'?')) ++j;
            t.type = Token::Error;
            t.text = s.mid(i, j - i);
            t.length = j - i;
        } else if (ch.isLetter() || ch == u'_' || ch == u'$') {
            int j = i;
            while (j < n && isNameChar(s[j])) ++j;
            t.text = s.mid(i, j - i);
            t.length = j - i;
            if (readReference(t.text, &t.col, &t.row, &t.absCol, &t.absRow))
                t.type = Token::Ref;
            else
                t.type = Token::Name;
        } else {
            t.length = 1;
            switch (ch.unicode()) {
            case '(': t.type = Token::LParen; break;
            case ')': t.type = Token::RParen; break;
            case ',': t.type = Token::Comma; break;
            case ':': t.type = Token::Colon; break;
            case '+': case '-': case '*': case '/': case '&': case '=': case '^':
                t.type = Token::Op; t.text = QString(ch); break;
            case '<':
                t.type = Token::Op;
                if (i + 1 < n && (s[i + 1] == u'=' || s[i + 1] == u'>')) { t.text = s.mid(i, 2); t.length = 2; }
                else t.text = QStringLiteral("<");
                break;
            case '>':
                t.type = Token::Op;
                if (i + 1 < n && s[i + 1] == u'=') { t.text = QStringLiteral(">="); t.length = 2; }
                else t.text = QStringLiteral(">");
                break;
            default: t.type = Token::Bad; t.text = QString(ch); break;
            }
        }
        out.push_back(t);
        i = t.start + t.length;
    }
    Token end;
    end.type = Token::End;
    end.start = n;
    out.push_back(end);
    return out;
}

class Parser {
public:
    explicit Parser(std::vector<Token> tokens) : m_t(std::move(tokens)) {}

    ParsedFormula run()
    {
        ParsedFormula p;
        auto root = comparison();
        if (m_error.isEmpty() && peek().type != Token::End)
            fail(QStringLiteral("unexpected text at %1").arg(peek().start + 1));
        if (m_error.isEmpty()) p.root = std::move(root);
        else p.error = m_error;
        return p;
    }

private:
    using NodePtr = std::unique_ptr<FormulaNode>;

    const Token &peek() const { return m_t[m_pos]; }
    const Token &next() { return m_t[m_pos < m_t.size() - 1 ? m_pos++ : m_pos]; }
    bool isOp(const char *op) const { return peek().type == Token::Op && peek().text == QLatin1String(op); }
    NodePtr fail(const QString &why)
    {
        if (m_error.isEmpty()) m_error = why;
        return nullptr;
    }
    static NodePtr binary(const QString &op, NodePtr a, NodePtr b)
    {
        auto n = std::make_unique<FormulaNode>();
        n->type = FormulaNode::Binary;
        n->text = op;
        n->args.push_back(std::move(a));
        n->args.push_back(std::move(b));
        return n;
    }

    NodePtr comparison()
    {
        auto left = concat();
        while (left && peek().type == Token::Op
               && (isOp("=") || isOp("<>") || isOp("<") || isOp(">") || isOp("<=") || isOp(">="))) {
            const QString op = next().text;
            auto right = concat();
            if (!right) return nullptr;
            left = binary(op, std::move(left), std::move(right));
        }
        return left;
    }
    NodePtr concat()
    {
        auto left = additive();
        while (left && isOp("&")) {
            next();
            auto right = additive();
            if (!right) return nullptr;
            left = binary(QStringLiteral("&"), std::move(left), std::move(right));
        }
        return left;
    }
    NodePtr additive()
    {
        auto left = term();
        while (left && (isOp("+") || isOp("-"))) {
            const QString op = next().text;
            auto right = term();
            if (!right) return nullptr;
            left = binary(op, std::move(left), std::move(right));
        }
        return left;
    }
    NodePtr term()
    {
        auto left = unary();
        while (left && (isOp("*") || isOp("/"))) {
            const QString op = next().text;
            auto right = unary();
            if (!right) return nullptr;
            left = binary(op, std::move(left), std::move(right));
        }
        return left;
    }
    NodePtr unary()
    {
        if (isOp("-") || isOp("+")) {
            const bool negate = next().text == QLatin1String("-");
            auto inner = unary();
            if (!inner || !negate) return inner;
            auto n = std::make_unique<FormulaNode>();
            n->type = FormulaNode::Negate;
            n->args.push_back(std::move(inner));
            return n;
        }
        return primary();
    }
    NodePtr primary()
    {
        const Token t = next();
        auto n = std::make_unique<FormulaNode>();
        switch (t.type) {
        case Token::Number: n->type = FormulaNode::Number; n->number = t.number; return n;
        case Token::Text: n->type = FormulaNode::Text; n->text = t.text; return n;
        case Token::Error: n->type = FormulaNode::ErrorLiteral; n->text = t.text; return n;
        case Token::Ref:
            if (peek().type == Token::Colon) {
                next();
                const Token e = next();
                if (e.type != Token::Ref) return fail(QStringLiteral("a range needs a cell after \":\""));
                n->type = FormulaNode::Range;
                n->range = CellRange{qMin(t.col, e.col), qMin(t.row, e.row), qMax(t.col, e.col), qMax(t.row, e.row)};
                return n;
            }
            n->type = FormulaNode::Ref;
            n->range = CellRange{t.col, t.row, t.col, t.row};
            return n;
        case Token::Name: {
            const QString name = t.text.toUpper();
            if (peek().type != Token::LParen) {
                if (name == QLatin1String("TRUE") || name == QLatin1String("FALSE")) {
                    n->type = FormulaNode::Number;
                    n->number = name == QLatin1String("TRUE") ? 1 : 0;
                    return n;
                }
                return fail(QStringLiteral("unknown name \"%1\"").arg(t.text));
            }
            next();
            n->type = FormulaNode::Function;
            n->text = name;
            if (peek().type == Token::RParen) { next(); return n; }
            for (;;) {
                auto arg = comparison();
                if (!arg) return nullptr;
                n->args.push_back(std::move(arg));
                const Token sep = next();
                if (sep.type == Token::RParen) return n;
                if (sep.type != Token::Comma) return fail(QStringLiteral("\")\" missing after the arguments of %1").arg(name));
            }
        }
        case Token::LParen: {
            auto inner = comparison();
            if (!inner) return nullptr;
            if (next().type != Token::RParen) return fail(QStringLiteral("\")\" missing"));
            return inner;
        }
        case Token::End: return fail(QStringLiteral("the formula ends too early"));
        default: return fail(QStringLiteral("unexpected \"%1\"").arg(t.text));
        }
    }

    std::vector<Token> m_t;
    size_t m_pos = 0;
    QString m_error;
};

QString refText(int col, int row, bool absCol, bool absRow)
{
    return (absCol ? QStringLiteral("$") : QString()) + columnName(col)
           + (absRow ? QStringLiteral("$") : QString()) + QString::number(row);
}

} // namespace

ParsedFormula parseFormula(const QString &text)
{
    QString body = text.trimmed();
    if (body.startsWith(u'=')) body.remove(0, 1);
    if (body.trimmed().isEmpty()) {
        ParsedFormula p;
        p.error = QStringLiteral("empty formula");
        return p;
    }
    return Parser(tokenize(body)).run();
}

const ParsedFormula &FormulaCache::get(const QString &text)
{
    auto it = m_cache.find(text);
    if (it == m_cache.end())
        it = m_cache.insert(text, std::make_shared<ParsedFormula>(parseFormula(text)));
    return *it.value();
}

QString rewriteReferences(const QString &formula, const std::function<bool(FormulaRef &)> &change)
{
    const std::vector<Token> tokens = tokenize(formula);
    QString out;
    int copied = 0;
    for (size_t i = 0; i < tokens.size(); ++i) {
        const Token &t = tokens[i];
        if (t.type != Token::Ref) continue;
        // A reference followed by "(" is a function's name, not a cell.
        if (tokens[i + 1].type == Token::LParen) continue;
        FormulaRef ref;
        ref.range = CellRange{t.col, t.row, t.col, t.row};
        ref.absCol1 = ref.absCol2 = t.absCol;
        ref.absRow1 = ref.absRow2 = t.absRow;
        int end = t.start + t.length;
        size_t last = i;
        if (i + 2 < tokens.size() && tokens[i + 1].type == Token::Colon && tokens[i + 2].type == Token::Ref) {
            const Token &e = tokens[i + 2];
            ref.isRange = true;
            ref.range.col2 = e.col;
            ref.range.row2 = e.row;
            ref.absCol2 = e.absCol;
            ref.absRow2 = e.absRow;
            end = e.start + e.length;
            last = i + 2;
        }
        out += formula.mid(copied, t.start - copied);
        if (change(ref)) {
            out += refText(ref.range.col1, ref.range.row1, ref.absCol1, ref.absRow1);
            if (ref.isRange)
                out += u':' + refText(ref.range.col2, ref.range.row2, ref.absCol2, ref.absRow2);
        } else {
            out += QStringLiteral("#REF!");
        }
        copied = end;
        i = last;
    }
    out += formula.mid(copied);
    return out;
}

QString moveFormula(const QString &formula, int dc, int dr)
{
    return rewriteReferences(formula, [dc, dr](FormulaRef &ref) {
        if (!ref.absCol1) ref.range.col1 += dc;
        if (!ref.absRow1) ref.range.row1 += dr;
        if (!ref.absCol2) ref.range.col2 += dc;
        if (!ref.absRow2) ref.range.row2 += dr;
        return ref.range.col1 >= 1 && ref.range.row1 >= 1 && ref.range.col2 >= 1 && ref.range.row2 >= 1
               && ref.range.col1 <= kMaxColumns && ref.range.col2 <= kMaxColumns
               && ref.range.row1 <= kMaxRows && ref.range.row2 <= kMaxRows;
    });
}

// Evaluation ---------------------------------------------------------------

class FormulaEvaluator {
public:
    FormulaEvaluator(Workbook &book, int sheet, int col, int row, int depth)
        : m_book(book), m_sheet(sheet), m_col(col), m_row(row), m_depth(depth) {}

    Value eval(const FormulaNode &n)
    {
        switch (n.type) {
        case FormulaNode::Number: return Value::fromNumber(n.number);
        case FormulaNode::Text: return Value::fromText(n.text);
        case FormulaNode::ErrorLiteral: return Value::error(n.text);
        case FormulaNode::Ref: return cellValue(n.range.col1, n.range.row1);
        case FormulaNode::Range:
            if (n.range.isSingle()) return cellValue(n.range.col1, n.range.row1);
            return Value::error(QStringLiteral("#VALUE!"));
        case FormulaNode::Negate: {
            double v;
            Value e;
            if (!number(eval(*n.args[0]), &v, &e)) return e;
            return Value::fromNumber(-v);
        }
        case FormulaNode::Binary: return binary(n);
        case FormulaNode::Function: return function(n);
        }
        return Value::error(QStringLiteral("#VALUE!"));
    }

private:
    Value cellValue(int c, int r)
    {
        const Sheet *sh = m_book.sheet(m_sheet);
        if (!sh || !sh->isValidCell(c, r)) return Value::error(QStringLiteral("#REF!"));
        return m_book.evaluateCell(m_sheet, c, r, m_depth + 1);
    }

    static bool number(const Value &v, double *out, Value *err)
    {
        switch (v.kind) {
        case Value::Empty: *out = 0; return true;
        case Value::Number: case Value::Date: *out = v.number; return true;
        case Value::Error: *err = v; return false;
        case Value::Text:
            if (v.text.trimmed().isEmpty()) { *out = 0; return true; }
            if (parseNumber(v.text, out)) return true;
            *err = Value::error(QStringLiteral("#VALUE!"));
            return false;
        }
        return false;
    }

    static QString text(const Value &v)
    {
        if (v.kind == Value::Text) return v.text;
        if (v.isNumeric()) return numberToText(v.number);
        return QString();
    }

    Value binary(const FormulaNode &n)
    {
        const Value a = eval(*n.args[0]);
        const Value b = eval(*n.args[1]);
        if (a.kind == Value::Error) return a;
        if (b.kind == Value::Error) return b;
        const QString &op = n.text;
        if (op == QLatin1String("&")) return Value::fromText(text(a) + text(b));
        if (op == QLatin1String("+") || op == QLatin1String("-") || op == QLatin1String("*")
            || op == QLatin1String("/") || op == QLatin1String("^")) {
            double x, y;
            Value e;
            if (!number(a, &x, &e) || !number(b, &y, &e)) return e;
            double r = 0;
            switch (op[0].unicode()) {
            case '+': r = x + y; break;
            case '-': r = x - y; break;
            case '*': r = x * y; break;
            case '^': r = std::pow(x, y); break;
            case '/':
                if (y == 0) return Value::error(QStringLiteral("#DIV/0!"));
                r = x / y;
                break;
            }
            if (!std::isfinite(r)) return Value::error(QStringLiteral("#NUM!"));
            return Value::fromNumber(r);
        }
        // Comparisons: numbers with numbers, texts with texts (without case);
        // an empty cell is 0 or "" as its partner needs; numbers sort before texts.
        int cmp = 0;
        const bool aText = a.kind == Value::Text, bText = b.kind == Value::Text;
        if (aText || bText) {
            if ((aText || a.isEmpty()) && (bText || b.isEmpty()))
                cmp = QString::compare(text(a), text(b), Qt::CaseInsensitive);
            else
                cmp = aText ? 1 : -1;
        } else {
            const double x = a.isEmpty() ? 0 : a.number, y = b.isEmpty() ? 0 : b.number;
            cmp = x < y ? -1 : (x > y ? 1 : 0);
        }
        bool r = false;
        if (op == QLatin1String("=")) r = cmp == 0;
        else if (op == QLatin1String("<>")) r = cmp != 0;
        else if (op == QLatin1String("<")) r = cmp < 0;
        else if (op == QLatin1String(">")) r = cmp > 0;
        else if (op == QLatin1String("<=")) r = cmp <= 0;
        else if (op == QLatin1String(">=")) r = cmp >= 0;
        return Value::fromNumber(r ? 1 : 0);
    }

    // The numbers of the arguments: ranges give their number cells (texts and
    // empty cells are passed over), single values are converted.
    bool collect(const FormulaNode &n, std::vector<double> *out, Value *err)
    {
        for (const auto &arg : n.args) {
            if (arg->type == FormulaNode::Range) {
                const CellRange &rg = arg->range;
                for (int r = rg.row1; r <= rg.row2; ++r)
                    for (int c = rg.col1; c <= rg.col2; ++c) {
                        const Value v = cellValue(c, r);
                        if (v.kind == Value::Error) { *err = v; return false; }
                        if (v.isNumeric()) out->push_back(v.number);
                    }
            } else {
                double x;
                if (!number(eval(*arg), &x, err)) return false;
                out->push_back(x);
            }
        }
        return true;
    }

    static Value fromBool(bool b) { return Value::fromNumber(b ? 1 : 0); }

    Value function(const FormulaNode &n)
    {
        const QString &f = n.text;
        const size_t argc = n.args.size();
        const Value wrongCount = Value::error(QStringLiteral("#VALUE!"));
        if (f == QLatin1String("SUM") || f == QLatin1String("MIN") || f == QLatin1String("MAX")
            || f == QLatin1String("AND") || f == QLatin1String("OR")) {
            if (argc == 0) return wrongCount;
            std::vector<double> xs;
            Value err;
            if (!collect(n, &xs, &err)) return err;
            if (f == QLatin1String("SUM")) {
                double s = 0;
                for (double x : xs) s += x;
                return Value::fromNumber(s);
            }
            if (f == QLatin1String("AND") || f == QLatin1String("OR")) {
                bool all = true, any = false;
                for (double x : xs) { all = all && x != 0; any = any || x != 0; }
                return fromBool(f == QLatin1String("AND") ? all : any);
            }
            if (xs.empty()) return Value::fromNumber(0);
            double m = xs[0];
            for (double x : xs) m = f == QLatin1String("MIN") ? qMin(m, x) : qMax(m, x);
            return Value::fromNumber(m);
        }
        if (f == QLatin1String("IF")) {
            if (argc < 2 || argc > 3) return wrongCount;
            double c;
            Value err;
            if (!number(eval(*n.args[0]), &c, &err)) return err;
            if (c != 0) return eval(*n.args[1]);
            return argc == 3 ? eval(*n.args[2]) : fromBool(false);
        }
        if (f == QLatin1String("ROUND")) {
            if (argc != 2) return wrongCount;
            double x, d;
            Value err;
            if (!number(eval(*n.args[0]), &x, &err) || !number(eval(*n.args[1]), &d, &err)) return err;
            const int digits = int(std::trunc(d));
            if (digits > 15 || digits < -15) return Value::error(QStringLiteral("#NUM!"));
            // Halves round away from zero on the decimal value (2.675 -> 2.68).
            return Value::fromNumber(desk::roundHalfAway(x, digits));
        }
        if (f == QLatin1String("ABS") || f == QLatin1String("NOT")) {
            if (argc != 1) return wrongCount;
            double x;
            Value err;
            if (!number(eval(*n.args[0]), &x, &err)) return err;
            return f == QLatin1String("ABS") ? Value::fromNumber(std::abs(x)) : fromBool(x == 0);
        }
        if (f == QLatin1String("ROW")) {
            if (argc == 0) return Value::fromNumber(m_row);
            if (argc == 1 && (n.args[0]->type == FormulaNode::Ref || n.args[0]->type == FormulaNode::Range))
                return Value::fromNumber(n.args[0]->range.row1);
            return wrongCount;
        }
        return Value::error(QStringLiteral("#NAME?"));
    }

    Workbook &m_book;
    int m_sheet, m_col, m_row, m_depth;
};

Value Workbook::evaluate(int s, int c, int r, const QString &formula)
{
    const ParsedFormula &p = m_formulas->get(formula);
    if (!p.root) return Value::error(QStringLiteral("#ERR!"));
    return FormulaEvaluator(*this, s, c, r, 0).eval(*p.root);
}

Value Workbook::evaluateCell(int s, int c, int r, int depth)
{
    Sheet *sh = sheet(s);
    Cell *cl = sh ? sh->cell(c, r) : nullptr;
    if (!cl) return Value();
    if (!cl->hasFormula() || cl->calcGeneration == m_generation) return cl->value;
    if (cl->calculating) return Value::error(QStringLiteral("#CIRC!"));
    // A chain of formulas this deep is a template fault; stop it before the
    // stack does.
    if (depth > 2000) return Value::error(QStringLiteral("#DEPTH!"));
    cl->calculating = true;
    const ParsedFormula &p = m_formulas->get(cl->formula);
    Value v = p.root ? FormulaEvaluator(*this, s, c, r, depth).eval(*p.root)
                     : Value::error(QStringLiteral("#ERR!"));
    // The cell may have moved in memory while others were created; look again.
    cl = sh->cell(c, r);
    cl->calculating = false;
    cl->calcGeneration = m_generation;
    cl->value = v;
    return v;
}

void Workbook::calculateAll()
{
    ++m_generation;
    if (m_generation == 0) ++m_generation;
    for (int s = 0; s < sheetCount(); ++s) {
        Sheet *sh = sheet(s);
        std::vector<std::pair<int, int>> todo;
        sh->forEachCell([&](int c, int r, const Cell &cl) {
            if (cl.hasFormula()) todo.emplace_back(c, r);
        });
        for (const auto &[c, r] : todo) evaluateCell(s, c, r, 0);
    }
}

} // namespace gridsheet
